import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../ipc/fakeBridge";
import { scriptNative } from "../../ipc/scriptedNative";
import { renderPage, setUpConfigTest } from "../testing";
import { movedIds, PromptsPage } from "./PromptsPage";

const MINUTE = 60_000;

function stored(id: string, order: number, extra: Record<string, unknown> = {}) {
  const createdAt = Date.now() - 100 * MINUTE;
  return {
    id,
    name: `Prompt ${id}`,
    prompt: `Do ${id}`,
    order,
    shortcut: null,
    provider: "openai",
    model: "gpt-5-mini",
    showDiff: false,
    useSelectedText: true,
    createdAt,
    updatedAt: createdAt,
    ...extra,
  };
}

let fake: FakeBridge;
beforeEach(() => {
  fake = setUpConfigTest();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function showPage(prompts: Record<string, unknown>[]) {
  const native = scriptNative(fake, { apiKey: "sk", files: { "prompts.json": { prompts } } });
  renderPage(<PromptsPage />);
  const storedIds = () => (native.files.get("prompts.json")!.prompts as { id: string }[]).map((p) => p.id);
  return { native, storedIds };
}

const cards = () => screen.getAllByRole("button").filter((el) => el.tagName === "DIV");

describe("movedIds", () => {
  it.each([
    [1, -1, ["b", "a", "c"]],
    [1, 1, ["a", "c", "b"]],
    [0, -1, null],
    [2, 1, null],
  ] as const)("moves index %d by %d", (index, step, result) => {
    expect(movedIds(["a", "b", "c"], index, step)).toEqual(result);
  });
});

describe("PromptsPage", () => {
  it("offers to create the first prompt when there is none", async () => {
    showPage([]);
    fireEvent.click(await screen.findByRole("button", { name: "Create a prompt" }));
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(screen.getByText("Create a new Prompt")).toBeTruthy();
    expect(screen.getByText("Create a new prompt to modify text everywhere.")).toBeTruthy();
  });

  it("shows one card per prompt with its number, times and shortcut", async () => {
    // The clock stands still: 30 s is the edge of "less than a minute", and a busy machine takes
    // a second to render.
    vi.useFakeTimers({ toFake: ["Date"] });
    const created = Date.now() - 30_000;
    showPage([
      stored("a", 0, { createdAt: created, updatedAt: created }),
      stored("b", 1, { updatedAt: Date.now() - 5 * MINUTE, shortcut: "CommandOrControl+Shift+K" }),
    ]);
    await screen.findByText("Prompt a");
    const [a, b] = cards();
    expect(a.textContent).toContain("#1");
    expect(a.textContent).toContain("Created less than a minute ago");
    expect(a.textContent).not.toContain("Last updated");
    expect(b.textContent).toContain("#2");
    expect(b.textContent).toContain("Created about 2 hours ago • Last updated 5 minutes ago • Ctrl + Shift + K");
  });

  it("shows every card of a hand-edited list whose fields have the wrong types, and opens their editor", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const hostile = [
      stored("a", 0, { shortcut: 5 }),
      stored("b", 1, { shortcut: { key: "K" } }),
      stored("c", 2, { prompt: { text: "x" }, name: "Prompt c" }),
      stored("d", 3, { name: ["not", "a", "name"], model: 4, provider: {}, showDiff: "no", useSelectedText: "yes", createdAt: "today" }),
    ];
    const { native } = showPage(hostile);
    await screen.findByText("Prompt a");
    expect(cards().map((card) => card.textContent?.match(/#\d/)?.[0])).toEqual(["#1", "#2", "#3", "#4"]);
    expect(screen.getByText("Untitled Prompt")).toBeTruthy();
    fireEvent.click(cards()[1]);
    expect(await screen.findByRole("dialog")).toBeTruthy();
    const kept = native.files.get("prompts.json")!.prompts as Record<string, unknown>[];
    expect(kept.map((p) => [p.shortcut, p.prompt])).toEqual(hostile.map((p) => [p.shortcut, p.prompt]));
  });

  it("draws only the cards on screen of ten thousand prompts, and those it scrolls to", async () => {
    const many = Array.from({ length: 10_000 }, (_, i) => stored(`p${i}`, i));
    showPage(many);
    await screen.findByText("Prompt p0");
    expect(cards().length).toBeLessThan(40);
    const list = screen.getByText("Prompt p0").closest("[style]") as HTMLElement;
    // Scrolled down to the middle: the list's top is far above the view.
    list.getBoundingClientRect = () => ({ top: -120 * 5000 }) as DOMRect;
    fireEvent.scroll(window);
    await screen.findByText("Prompt p5000");
    expect(screen.queryByText("Prompt p0")).toBeNull();
    expect(cards().length).toBeLessThan(40);
    const numbers = cards().map((card) => Number(card.textContent?.match(/#(\d+)/)?.[1]));
    expect(numbers).toEqual(numbers.map((_, i) => numbers[0] + i));
    // The spacers keep the place of the cards not drawn.
    expect(parseFloat(list.style.paddingTop)).toBeGreaterThan(100 * 4900);
  });

  it("marks the cards whose shortcut the native side could not register, and only those", async () => {
    const { native } = showPage([stored("a", 0, { shortcut: "Alt+A" }), stored("b", 1, { shortcut: "\u0000garbage" }), stored("c", 2)]);
    native.state.registeredPrompts.delete("b");
    await screen.findByText("Prompt a");
    await waitFor(() => expect(cards()[1].textContent).toContain("shortcut not registered"));
    expect(cards()[0].textContent).not.toContain("shortcut not registered");
    expect(cards()[2].textContent).not.toContain("shortcut not registered");
  });

  it("marks a prompt created with a refused shortcut, and clears the mark once a new shortcut registers", async () => {
    const { native } = showPage([]);
    fake.on("register_prompt_shortcut_command", ({ promptId, shortcut }) => {
      if (shortcut === "CommandOrControl+G") throw "control+KeyG is already registered";
      native.state.registeredPrompts.add(promptId);
      return null;
    });
    const record = async (code: string) => {
      const field = screen.getByPlaceholderText("Click to set shortcut");
      fireEvent.focus(field);
      fireEvent.keyDown(window, { code: "ControlLeft" });
      fireEvent.keyDown(window, { code: "ControlLeft" });
      fireEvent.keyDown(window, { code });
      fireEvent.blur(field);
    };
    fireEvent.click(await screen.findByRole("button", { name: "Create a prompt" }));
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Fix" } });
    fireEvent.change(screen.getByLabelText("Prompt"), { target: { value: "x" } });
    await record("KeyG");
    fireEvent.click(screen.getByRole("button", { name: "Create Prompt" }));
    await waitFor(() => expect(cards()).toHaveLength(1));
    await waitFor(() => expect(cards()[0].textContent).toContain("Ctrl + G shortcut not registered"));

    fireEvent.click(cards()[0]);
    await record("KeyH");
    fireEvent.click(screen.getByRole("button", { name: "Update Prompt" }));
    await waitFor(() => expect(cards()[0].textContent).toContain("Ctrl + H"));
    await waitFor(() => expect(cards()[0].textContent).not.toContain("shortcut not registered"));
    expect(cards()).toHaveLength(1);
  });

  it("moves a card and keeps the ends' buttons disabled", async () => {
    const { storedIds } = showPage([stored("a", 0), stored("b", 1), stored("c", 2)]);
    await screen.findByText("Prompt a");
    const [a, b, c] = cards();
    expect((within(a).getByRole("button", { name: "Move up" }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(c).getByRole("button", { name: "Move down" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(b).getByRole("button", { name: "Move up" }));
    // The move must not open the editor.
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(storedIds()).toEqual(["b", "a", "c"]));
    await waitFor(() => expect(cards().map((card) => card.textContent?.match(/Prompt (\w)/)?.[1])).toEqual(["b", "a", "c"]));
  });

  it("reports a deletion once it is saved", async () => {
    const { storedIds } = showPage([stored("a", 0), stored("b", 1)]);
    await screen.findByText("Prompt a");
    fireEvent.click(within(cards()[0]).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByText("Prompt a")).toBeNull());
    expect(await screen.findByText("Deleted prompt: Prompt a")).toBeTruthy();
    expect(storedIds()).toEqual(["b"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("brings the card back and says so when the deletion fails", async () => {
    showPage([stored("a", 0), stored("b", 1)]);
    await screen.findByText("Prompt a");
    fake.on("plugin:store|set", () => {
      throw "disk full";
    });
    fireEvent.click(within(cards()[0]).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("Failed to delete prompt: Prompt a")).toBeTruthy();
    expect(screen.queryByText("Deleted prompt: Prompt a")).toBeNull();
    expect(await screen.findByText("Prompt a")).toBeTruthy();
  });

  it("shows the last saved prompt and why, when an edit could not be saved", async () => {
    const { native } = showPage([stored("a", 0)]);
    fireEvent.click(await screen.findByText("Prompt a"));
    native.failSaves('Failed to write store file "/data/prompts.json": No space left on device');
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Renamed" } });
    fireEvent.click(screen.getByRole("button", { name: "Update Prompt" }));
    expect(await screen.findByText("Error updating the prompt.")).toBeTruthy();
    expect(screen.getByText('Failed to write store file "/data/prompts.json": No space left on device')).toBeTruthy();
    await waitFor(() => expect(cards().map((card) => card.textContent)).toEqual([expect.stringContaining("Prompt a")]));
    expect(screen.queryByText("Renamed")).toBeNull();
  });

  it("says the stored prompts could not be read and where the file went, and starts a new list only when asked", async () => {
    const native = scriptNative(fake, { apiKey: "sk", files: { "prompts.json": { prompts: [] } } });
    const problem = { message: 'Store file "/data/prompts.json" nests deeper than 64 levels', keptAs: "/data/prompts.json.corrupt-20250102T030405Z" };
    native.problems.set("prompts.json", problem);
    renderPage(<PromptsPage />);
    const notice = await screen.findByRole("alert");
    expect(notice.textContent).toContain("Your prompts could not be read");
    expect(notice.textContent).toContain(`${problem.message}.`);
    expect(notice.textContent).toContain(`The unreadable file was kept as ${problem.keptAs}.`);
    expect(screen.queryByText("You don't have any prompts yet.")).toBeNull();
    expect(native.saves.get("prompts.json") ?? 0).toBe(0);

    fireEvent.click(within(notice).getByRole("button", { name: "Start a new list" }));
    expect(await screen.findByText("You don't have any prompts yet.")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(native.saves.get("prompts.json")).toBe(1);
  });

  it("says the file was left in place when it could not be moved aside", async () => {
    const native = scriptNative(fake, { apiKey: "sk", files: { "prompts.json": { prompts: [] } } });
    native.problems.set("prompts.json", { message: 'Store file "/data/prompts.json" is larger than 16 MiB', keptAs: null });
    renderPage(<PromptsPage />);
    const notice = await screen.findByRole("alert");
    expect(notice.textContent).toContain("it was left where it is and nothing is saved over it");
    expect(notice.textContent).not.toContain("kept as");
  });

  it("opens a card for editing and the add button afterwards for a new prompt with defaults", async () => {
    showPage([stored("a", 0, { showDiff: true, useSelectedText: false })]);
    fireEvent.click(await screen.findByText("Prompt a"));
    expect(screen.getByText("Edit Prompt")).toBeTruthy();
    expect(screen.getByText("Update your existing prompt.")).toBeTruthy();
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Prompt a");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    fireEvent.click(screen.getByRole("button", { name: "Add Prompt" }));
    expect(screen.getByText("Create a new Prompt")).toBeTruthy();
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Untitled Prompt");
    expect((screen.getByLabelText("Prompt") as HTMLTextAreaElement).value).toBe("");
    expect(screen.getByRole("combobox").textContent).toContain("GPT-5 nano");
    expect((screen.getByLabelText("Global Shortcut") as HTMLInputElement).value).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Advanced Options" }));
    expect(screen.getByRole("switch", { name: "Show Diff View" }).getAttribute("aria-checked")).toBe("false");
    expect(screen.getByRole("switch", { name: "Use Selected Text" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("button", { name: "Create Prompt" })).toBeTruthy();
  });
});
