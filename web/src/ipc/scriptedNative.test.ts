import { describe, expect, it } from "vitest";
import dispatcher from "../../../src/app/dispatch.cpp?raw";
import { FakeBridge } from "./fakeBridge";
import { credential, scriptNative } from "./scriptedNative";

// The scripted native side stands in for the program in every page test: where it answers
// differently from the program, page tests pass on faults the program would show.

const call = (bridge: FakeBridge, cmd: string, args: Record<string, unknown> = {}) => bridge.invoke(cmd, args);

describe("the program's own commands", () => {
  // The dispatcher's names, from its table and its one command answered on the event loop.
  const nativeNames = [...dispatcher.matchAll(/\{"([a-z_]+)", \w+\}|name == "([a-z_]+)"/g)].map((m) => m[1] ?? m[2]);
  // The tray and the hotkeys open the prompt window natively; no page asks for it.
  const notForPages = ["open_prompt_window"];

  it("are the dispatcher's, each answered by the scripted side", () => {
    expect(nativeNames.length).toBeGreaterThan(notForPages.length);
    const bridge = new FakeBridge();
    scriptNative(bridge);
    const unanswered = nativeNames.filter((name) => !notForPages.includes(name) && bridge.handlerOf(name) === undefined);
    expect(unanswered).toEqual([]);
  });
});

describe("the store, as the native service answers", () => {
  it("gives every opener of a file the same resource id and the first opener's defaults", async () => {
    const bridge = new FakeBridge();
    const native = scriptNative(bridge, { files: { "a.json": { kept: 1 } } });
    const first = await call(bridge, "plugin:store|load", { path: "a.json", options: { defaults: { kept: 0, added: true } } });
    const again = await call(bridge, "plugin:store|load", { path: "a.json", options: { defaults: { later: true } } });
    const other = await call(bridge, "plugin:store|load", { path: "b.json" });
    expect(again).toBe(first);
    expect(other).not.toBe(first);
    expect(native.files.get("a.json")).toEqual({ kept: 1, added: true });
    // A change through one opener is what every other reads.
    await call(bridge, "plugin:store|set", { rid: first, key: "x", value: 2 });
    expect(await call(bridge, "plugin:store|get", { rid: again, key: "x" })).toEqual([2, true]);
  });

  it.each([
    ["get", { key: "x" }],
    ["set", { key: "x", value: 1 }],
    ["has", { key: "x" }],
    ["delete", { key: "x" }],
    ["keys", {}],
    ["entries", {}],
    ["save", {}],
    ["load_problem", {}],
  ])("refuses %s on a resource id no opening gave", async (command, args) => {
    const bridge = new FakeBridge();
    scriptNative(bridge);
    const rid = await call(bridge, "plugin:store|load", { path: "a.json" });
    await expect(call(bridge, `plugin:store|${command}`, { rid: Number(rid) + 1, ...args })).rejects.toBe(
      `No open store has the resource id ${Number(rid) + 1}`,
    );
  });

  it("undoes the changes since the last save when a save fails", async () => {
    const bridge = new FakeBridge();
    const native = scriptNative(bridge, { files: { "a.json": { x: 1 } } });
    const rid = await call(bridge, "plugin:store|load", { path: "a.json" });
    await call(bridge, "plugin:store|set", { rid, key: "x", value: 2 });
    native.failSaves("disk full");
    await expect(call(bridge, "plugin:store|save", { rid })).rejects.toBe("disk full");
    expect(await call(bridge, "plugin:store|get", { rid, key: "x" })).toEqual([1, true]);
  });
});

describe("the credential store", () => {
  it("keeps entries apart by service and user", async () => {
    const bridge = new FakeBridge();
    const native = scriptNative(bridge, { apiKey: "sk-mine" });
    expect(native.state.keys.get(credential("openai"))).toBe("sk-mine");
    expect(await call(bridge, "plugin:keyring|get_password", { service: "openai", user: "someone else" })).toBeNull();
    await expect(call(bridge, "plugin:keyring|delete_password", { service: "openai", user: "someone else" })).rejects.toBe(
      "No matching entry found in secure storage",
    );
    expect(native.state.keys.get(credential("openai"))).toBe("sk-mine");
  });
});
