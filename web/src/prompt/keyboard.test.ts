import { describe, expect, it } from "vitest";
import { PROMPT_DEFAULTS, type StoredPrompt } from "../shared/promptSchema";
import { inputModeAction, resultModeAction, type KeyPress } from "./keyboard";

const prompts: StoredPrompt[] = ["a", "b", "c"].map((id, order) => ({ ...PROMPT_DEFAULTS, id, name: id, order }));

function press(key: string, mods: Partial<Omit<KeyPress, "key">> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, shiftKey: false, ...mods };
}

describe("input mode keys", () => {
  it.each([
    ["Escape", press("Escape"), null, { kind: "close" }],
    ["Ctrl+Enter", press("Enter", { ctrlKey: true }), null, { kind: "send" }],
    ["Cmd+Enter", press("Enter", { metaKey: true }), null, { kind: "send" }],
    ["Shift+Tab from none", press("Tab", { shiftKey: true }), null, { kind: "select", promptId: "a" }],
    ["Shift+Tab from the first", press("Tab", { shiftKey: true }), "a", { kind: "select", promptId: "b" }],
    ["Shift+Tab from the last wraps", press("Tab", { shiftKey: true }), "c", { kind: "select", promptId: "a" }],
    ["Shift+Tab as X's ISO_Left_Tab", press("Unidentified", { code: "Tab", shiftKey: true }), "a", { kind: "select", promptId: "b" }],
    ["an unidentified key elsewhere", press("Unidentified", { code: "KeyQ", shiftKey: true }), "a", null],
    ["Shift+Tab from an unknown id", press("Tab", { shiftKey: true }), "zz", { kind: "select", promptId: "a" }],
    ["Ctrl+0", press("0", { ctrlKey: true }), "b", { kind: "select", promptId: null }],
    ["Ctrl+2", press("2", { ctrlKey: true }), null, { kind: "select", promptId: "b" }],
    ["Cmd+3", press("3", { metaKey: true }), null, { kind: "select", promptId: "c" }],
    ["Ctrl+5 past the list", press("5", { ctrlKey: true }), "a", { kind: "nothing" }],
    ["plain Enter", press("Enter"), null, null],
    ["plain 1", press("1"), null, null],
    ["plain Tab", press("Tab"), null, null],
  ])("%s", (_name, key, selectedPromptId, expected) => {
    expect(inputModeAction(key, { prompts, selectedPromptId })).toEqual(expected);
  });

  it("cycles nowhere with no prompts, but takes the key", () => {
    expect(inputModeAction(press("Tab", { shiftKey: true }), { prompts: [], selectedPromptId: null })).toEqual({ kind: "nothing" });
  });
});

describe("result mode keys", () => {
  const shown = { hasText: true, focusInTextField: false };
  it.each([
    ["Escape", press("Escape"), shown, "close"],
    ["Escape with no text", press("Escape"), { hasText: false, focusInTextField: false }, "close"],
    ["Ctrl+Enter", press("Enter", { ctrlKey: true }), shown, "regenerate"],
    ["Cmd+Enter with no text", press("Enter", { metaKey: true }), { hasText: false, focusInTextField: false }, "regenerate"],
    ["r", press("r"), shown, "regenerate"],
    ["R", press("R", { shiftKey: true }), shown, "regenerate"],
    ["r with no text", press("r"), { hasText: false, focusInTextField: false }, null],
    ["r in a text field", press("r"), { hasText: true, focusInTextField: true }, null],
    ["Ctrl+R", press("r", { ctrlKey: true }), shown, null],
    ["Enter", press("Enter"), shown, "copy"],
    ["Shift+Enter", press("Enter", { shiftKey: true }), shown, "paste"],
    ["Enter with no text", press("Enter"), { hasText: false, focusInTextField: false }, null],
    ["Tab", press("Tab"), shown, null],
  ])("%s", (_name, key, state, expected) => {
    expect(resultModeAction(key, state)).toBe(expected);
  });
});
