import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup } from "@testing-library/react";
import type { FakeBridge } from "../ipc/fakeBridge";
import type { ScriptedStore } from "../ipc/scriptedNative";
import { PROMPT_DEFAULTS, type StoredPrompt } from "./promptSchema";
import { PromptStore, ShortcutNotRegisteredError, UNREADABLE_PROMPTS_REFUSAL } from "./promptStore";
import { setUpPromptsTest, storedPrompt as prompt } from "./promptTesting";

let fake: FakeBridge;
let stores: ScriptedStore;
let stored: () => StoredPrompt[];

const nativeCalls = () => fake.calls.filter((c) => !c.cmd.startsWith("plugin:")).map((c) => [c.cmd, c.args]);

beforeEach(() => {
  ({ fake, stores, stored } = setUpPromptsTest());
});

afterEach(cleanup);

describe("reading the list", () => {
  describe("a hand-edited field of the wrong type", () => {
    it.each([
      ["shortcut", 5, null],
      ["shortcut", { key: "K" }, null],
      ["shortcut", ["Alt", "K"], null],
      ["prompt", { text: "x" }, ""],
      ["name", 12, "Untitled Prompt"],
      ["provider", null, "openai"],
      ["model", true, "gpt-5-nano"],
      ["showDiff", "yes", false],
      ["useSelectedText", 0, true],
    ])("%s stored as %j reads as %j, is named on the console and stays stored until changed", async (field, value, readAs) => {
      const original = prompt("a", 0, { [field]: value, name: field === "name" ? value : "A" } as Partial<StoredPrompt>);
      stores.files.set("prompts.json", { prompts: [original, prompt("b", 1)] });
      const list = await PromptStore.getInstance().getAllPrompts();
      expect(list[0][field]).toEqual(readAs);
      expect(console.warn).toHaveBeenCalledWith(expect.stringContaining(`The ${field} of prompt "a" is stored as ${JSON.stringify(value)}`));
      expect(stored()).toEqual([original, prompt("b", 1)]);
      expect(stores.saves.get("prompts.json") ?? 0).toBe(0);

      // Changing another prompt, or another field of this one, keeps the stored value.
      await PromptStore.getInstance().updatePrompt("b", { name: "Bee" });
      await PromptStore.getInstance().updatePrompt("a", { updatedAt: 5 });
      expect(stored()[0][field]).toEqual(value);
      expect(stored()[1].name).toBe("Bee");
      // Changing the field itself replaces it.
      const chosen = field === "shortcut" ? "Alt+K" : readAs;
      await PromptStore.getInstance().updatePrompt("a", { [field]: chosen });
      expect(stored()[0][field]).toEqual(chosen);
    });

    it("keeps a wrong-typed value when the list is written for another reason", async () => {
      stores.files.set("prompts.json", { prompts: [{ id: "a", name: "A", order: 3, shortcut: 7 }] });
      const list = await PromptStore.getInstance().getAllPrompts();
      expect(list[0]).toMatchObject({ order: 0, shortcut: null });
      expect(stored()[0]).toMatchObject({ order: 0, shortcut: 7, prompt: "" });
    });
  });

  it("drops invalid elements, numbers and sorts, fills defaults and writes back", async () => {
    stores.files.set("prompts.json", {
      prompts: [
        { id: "a", name: "A", order: 5, createdAt: 10, updatedAt: 10, custom: "kept" },
        { name: "no id" },
        { id: "b", name: "B", order: "2", createdAt: 20, updatedAt: 20 },
      ],
    });
    const list = await PromptStore.getInstance().getAllPrompts();
    expect(console.warn).toHaveBeenCalledWith("Filtered out 1 invalid prompts");
    expect(list.map((p) => [p.id, p.order])).toEqual([
      ["b", 0],
      ["a", 1],
    ]);
    expect(list[1]).toMatchObject({ prompt: "", shortcut: null, provider: "openai", model: "gpt-5-nano", showDiff: false, useSelectedText: true, custom: "kept" });
    expect(stored()).toEqual(list);
  });

  it("gives each later copy of a repeated id a fresh id, says so, and lets the native side follow", async () => {
    fake.on("refresh_all_shortcuts_command", () => null);
    stores.files.set("prompts.json", {
      prompts: [prompt("a", 0, { name: "First" }), prompt("a", 1, { name: "Second", shortcut: "Alt+S" }), prompt("b", 2), prompt("a", 3, { name: "Third" })],
    });
    const list = await PromptStore.getInstance().getAllPrompts();
    expect(list.map((p) => p.name)).toEqual(["First", "Second", "B", "Third"]);
    const ids = list.map((p) => p.id);
    expect(ids[0]).toBe("a");
    expect(ids[2]).toBe("b");
    expect(new Set(ids).size).toBe(4);
    expect(stored().map((p) => p.id)).toEqual(ids);
    expect(console.warn).toHaveBeenCalledWith(`Prompt id "a" was used more than once: the copy named "Second" now has the id ${ids[1]}`);
    expect(console.warn).toHaveBeenCalledWith(`Prompt id "a" was used more than once: the copy named "Third" now has the id ${ids[3]}`);
    expect(nativeCalls()).toEqual([
      ["refresh_all_shortcuts_command", {}],
      ["update_tray_prompts", { prompts: list.map((p) => ({ id: p.id, name: p.name, use_selected_text: true })) }],
    ]);

    // Each copy is now its own prompt: an edit changes one card only.
    await PromptStore.getInstance().updatePrompt(ids[3], { name: "Third, edited" });
    expect(stored().map((p) => p.name)).toEqual(["First", "Second", "B", "Third, edited"]);
  });

  it("does not write a list that is already normalised", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0), prompt("b", 1)] });
    await PromptStore.getInstance().getAllPrompts();
    expect(fake.callsOf("plugin:store|set")).toEqual([]);
  });

  it.each([
    ["non-array data", { prompts: { id: "x" } }],
    ["no list", {}],
  ])("gives an empty list for %s without writing", async (_name, content) => {
    stores.files.set("prompts.json", content);
    expect(await PromptStore.getInstance().getAllPrompts()).toEqual([]);
    expect(fake.callsOf("plugin:store|set")).toEqual([]);
  });

  it("orders equal orders by creation and gives a missing creation time the load time", async () => {
    const { createdAt: _drop, ...noCreated } = prompt("c", 1);
    stores.files.set("prompts.json", { prompts: [prompt("new", 0, { createdAt: 50 }), prompt("old", 0, { createdAt: 5 }), noCreated] });
    const list = await PromptStore.getInstance().getAllPrompts();
    expect(list.map((p) => p.id)).toEqual(["old", "new", "c"]);
    expect(list[2].createdAt).toBe(PROMPT_DEFAULTS.createdAt);
    expect(stored()[2].createdAt).toBe(PROMPT_DEFAULTS.createdAt);
  });

  it("tries the opening again after a failure", async () => {
    let attempts = 0;
    const load = fake.handlerOf("plugin:store|load")!;
    fake.on("plugin:store|load", (args) => {
      if (++attempts === 1) throw "busy";
      return load(args);
    });
    stores.files.set("prompts.json", { prompts: [prompt("a", 0)] });
    expect(await PromptStore.getInstance().getAllPrompts()).toEqual([]);
    expect(console.error).toHaveBeenCalledWith("Failed to load prompt store:", "busy");
    expect((await PromptStore.getInstance().getAllPrompts()).map((p) => p.id)).toEqual(["a"]);
  });
});

describe("changing the list", () => {
  it("creates a prompt at the end, registers its shortcut with capture on, then sends the menu", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0)] });
    const created = await PromptStore.getInstance().createPrompt({ name: "Fix", prompt: "Fix it", shortcut: "Alt+F" });
    expect(created).toMatchObject({ name: "Fix", order: 1, useSelectedText: true });
    expect(created.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(stored().map((p) => p.id)).toEqual(["a", created.id]);
    expect(nativeCalls()).toEqual([
      ["register_prompt_shortcut_command", { promptId: created.id, shortcut: "Alt+F", useSelectedText: true }],
      ["update_tray_prompts", { prompts: [{ id: "a", name: "A", use_selected_text: true }, { id: created.id, name: "Fix", use_selected_text: true }] }],
    ]);
  });

  // A refused shortcut must not lose the saved prompt nor the menu entry.
  it.each([
    ["creating", (store: PromptStore) => store.createPrompt({ name: "Fix", shortcut: "Alt+F" })],
    ["updating", (store: PromptStore) => store.updatePrompt("a", { name: "Fix", shortcut: "Alt+F" })],
  ])("%s with a refused shortcut saves, sends the menu and names the shortcut", async (_name, change) => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0)] });
    fake.on("register_prompt_shortcut_command", () => {
      throw "alt+KeyF is already registered";
    });
    const failure = await change(PromptStore.getInstance()).catch((e) => e);
    expect(failure).toBeInstanceOf(ShortcutNotRegisteredError);
    expect(failure.reason).toBe("alt+KeyF is already registered");
    expect(failure.prompt).toEqual(stored().find((p) => p.name === "Fix"));
    expect(failure.prompt.shortcut).toBe("Alt+F");
    expect((fake.callsOf("update_tray_prompts").at(-1) as { prompts: unknown[] }).prompts).toContainEqual({ id: failure.prompt.id, name: "Fix", use_selected_text: true });
    expect(console.error).toHaveBeenCalledWith('Failed to register shortcut for prompt "Fix":', "alt+KeyF is already registered");
  });

  it.each([
    ["only showDiff", { showDiff: true }, ["update_tray_prompts", "unregister_prompt_shortcut_command", "register_prompt_shortcut_command"]],
    ["clearing the shortcut", { shortcut: null }, ["update_tray_prompts", "unregister_prompt_shortcut_command"]],
  ])("updates %s: write, menu, unregister, register", async (_name, updates, expected) => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0, { shortcut: "Alt+A" })] });
    const updated = await PromptStore.getInstance().updatePrompt("a", updates);
    expect(updated).toMatchObject(updates);
    expect(stored()[0]).toMatchObject(updates);
    expect(updated!.updatedAt).toBeGreaterThan(1000);
    expect(nativeCalls().map(([cmd]) => cmd)).toEqual(expected);
  });

  it("answers null and false for an unknown id without writing or sending", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0, { shortcut: "Alt+A" })] });
    expect(await PromptStore.getInstance().updatePrompt("zz", { name: "x" })).toBeNull();
    expect(await PromptStore.getInstance().deletePrompt("zz")).toBe(false);
    expect(fake.callsOf("plugin:store|set")).toEqual([]);
    expect(nativeCalls()).toEqual([]);
  });

  it("deletes a prompt, unregistering its shortcut and renumbering the rest", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0, { shortcut: "Alt+A" }), prompt("b", 1)] });
    expect(await PromptStore.getInstance().deletePrompt("a")).toBe(true);
    expect(stored().map((p) => [p.id, p.order])).toEqual([["b", 0]]);
    expect(nativeCalls().map(([cmd]) => cmd)).toEqual(["unregister_prompt_shortcut_command", "update_tray_prompts"]);
  });

  // Each change reads the list and writes it back: started together, none may undo another.
  it.each([
    ["two deletions", (s: PromptStore) => [s.deletePrompt("a"), s.deletePrompt("b")], ["C"]],
    ["a deletion and an addition", (s: PromptStore) => [s.deletePrompt("a"), s.createPrompt({ name: "New" })], ["B", "C", "New"]],
    ["an addition and a deletion", (s: PromptStore) => [s.createPrompt({ name: "New" }), s.deletePrompt("c")], ["A", "B", "New"]],
    ["a deletion and an edit", (s: PromptStore) => [s.deletePrompt("a"), s.updatePrompt("c", { name: "Sea" })], ["B", "Sea"]],
    ["a reorder and a deletion", (s: PromptStore) => [s.reorderPrompts(["c", "b", "a"]), s.deletePrompt("b")], ["C", "A"]],
  ])("%s started together both hold", async (_name, changes, names) => {
    // Orders with gaps, so that each change's read also writes the repaired list back.
    stores.files.set("prompts.json", { prompts: [prompt("a", 0), prompt("b", 1), prompt("c", 2)].map((p, i) => ({ ...p, order: i * 10 })) });
    await Promise.all(changes(PromptStore.getInstance()));
    expect(stored().map((p) => p.name)).toEqual(names);
    expect(stored().map((p) => p.order)).toEqual(names.map((_n, i) => i));
    const menu = fake.callsOf("update_tray_prompts").at(-1) as { prompts: { name: string }[] };
    expect(menu.prompts.map((p) => p.name)).toEqual(names);
  });

  it("goes on with the next change after one fails", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0), prompt("b", 1)] });
    const set = fake.handlerOf("plugin:store|set")!;
    let sets = 0;
    fake.on("plugin:store|set", (args) => {
      if (++sets === 1) throw "disk full";
      return set(args);
    });
    const [failed, deleted] = await Promise.allSettled([PromptStore.getInstance().deletePrompt("a"), PromptStore.getInstance().deletePrompt("b")]);
    expect(failed).toMatchObject({ status: "rejected", reason: "disk full" });
    expect(deleted).toMatchObject({ status: "fulfilled", value: true });
    expect(stored().map((p) => p.id)).toEqual(["a"]);
  });

  it("reorders named prompts first and touches only moved ones", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0), prompt("b", 1), prompt("c", 2), prompt("d", 3)] });
    const list = await PromptStore.getInstance().reorderPrompts(["b", "zz", "a", "b"]);
    expect(list.map((p) => [p.id, p.order])).toEqual([
      ["b", 0],
      ["a", 1],
      ["c", 2],
      ["d", 3],
    ]);
    expect(list.map((p) => p.updatedAt > 1003)).toEqual([true, true, false, false]);
    expect(stored()).toEqual(list);
    expect(nativeCalls().map(([cmd]) => cmd)).toEqual(["update_tray_prompts"]);
  });

  it.each([
    ["create", (s: PromptStore) => s.createPrompt({ name: "New" })],
    ["reorder", (s: PromptStore) => s.reorderPrompts(["a"])],
    ["update", (s: PromptStore) => s.updatePrompt("a", { name: "x" })],
    ["delete", (s: PromptStore) => s.deletePrompt("a")],
  ])("refuses to %s when the stored list cannot be read", async (_name, change) => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0)] });
    fake.on("plugin:store|get", () => {
      throw "read error";
    });
    await expect(change(PromptStore.getInstance())).rejects.toBe("read error");
    expect(fake.callsOf("plugin:store|set")).toEqual([]);
  });
});

describe("a stored list that could not be read", () => {
  const problem = { message: 'Store file "/d/prompts.json" is not valid JSON: x', keptAs: "/d/prompts.json.corrupt-1" };
  const store = () => PromptStore.getInstance();

  it.each([
    ["createPrompt", () => store().createPrompt({ name: "New" })],
    ["reorderPrompts", () => store().reorderPrompts([])],
  ])("%s refuses until a new list is started, and writes nothing", async (_name, change) => {
    stores.problems.set("prompts.json", problem);
    await expect(change()).rejects.toThrow(UNREADABLE_PROMPTS_REFUSAL);
    expect(fake.callsOf("plugin:store|set")).toEqual([]);
    expect(fake.callsOf("plugin:store|save")).toEqual([]);
    expect(await store().getLoadProblem()).toEqual(problem);

    await store().startNewList();
    expect(await store().getLoadProblem()).toBeNull();
    await change();
    expect(fake.callsOf("plugin:store|set").length).toBeGreaterThan(0);
  });

  it("reads what the store holds without writing anything back", async () => {
    stores.files.set("prompts.json", { prompts: [{ id: "a", order: "x" }] });
    stores.problems.set("prompts.json", problem);
    expect(await store().getAllPrompts()).toMatchObject([{ id: "a" }]);
    expect(fake.callsOf("plugin:store|set")).toEqual([]);
  });

  it("asks the native side only until it has no problem", async () => {
    await store().getAllPrompts();
    await store().getAllPrompts();
    await store().createPrompt({ name: "New" });
    expect(fake.callsOf("plugin:store|load_problem")).toHaveLength(1);
  });
});
