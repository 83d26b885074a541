import { describe, expect, it } from "vitest";
import { formatShortcutForDisplay, isModifierKeyName, keyNameFromCode, sameCombination, toAcceleratorText } from "./accelerator";

describe("keyNameFromCode", () => {
  it.each([
    ["KeyA", "A"],
    ["Digit7", "7"],
    ["Numpad1", "Num1"],
    ["NumpadEnter", "NumEnter"],
    ["ArrowUp", "Up"],
    ["ArrowLeft", "Left"],
    ["Space", "Space"],
    ["Escape", "Escape"],
    ["F5", "F5"],
    ["ShiftLeft", "ShiftLeft"],
    // Each rewrite applies once, in order.
    ["KeyDigit1", "1"],
  ])("%s gives %s", (code, name) => {
    expect(keyNameFromCode(code)).toBe(name);
  });
});

describe("isModifierKeyName", () => {
  it("knows only the exact modifier names", () => {
    expect(["Control", "AltRight", "MetaLeft", "ShiftRight", "OSLeft", "OSRight"].every(isModifierKeyName)).toBe(true);
    expect(["ControlX", "OS", "A", "Space", "CapsLock"].some(isModifierKeyName)).toBe(false);
  });
});

describe("toAcceleratorText", () => {
  it.each([
    [["ControlLeft", "ShiftLeft", "Space"], "CommandOrControl+Shift+Space"],
    [["ShiftLeft", "ControlRight", "K"], "Shift+CommandOrControl+K"],
    [["MetaLeft", "ControlLeft", "A"], "CommandOrControl+A"],
    // The Super key as WebKitGTK names it.
    [["OSLeft", "K"], "CommandOrControl+K"],
    [["OSRight", "ShiftLeft", "ControlLeft", "7"], "CommandOrControl+Shift+7"],
    [["K", "ControlLeft"], "CommandOrControl+K"],
    [["AltLeft", "AltRight", "F4"], "Alt+F4"],
    [[], ""],
  ])("%j gives %s", (names, text) => {
    expect(toAcceleratorText(names)).toBe(text);
  });
});

describe("formatShortcutForDisplay", () => {
  it.each([
    ["CommandOrControl+Shift+Space", "Ctrl + Shift + Space"],
    ["Ctrl+Alt+X", "Ctrl + Alt + X"],
    ["", ""],
    [null, ""],
  ])("%s shows as %s", (text, shown) => {
    expect(formatShortcutForDisplay(text, "linux")).toBe(shown);
  });

  it("uses the symbols on macOS, first occurrence only", () => {
    expect(formatShortcutForDisplay("CommandOrControl+Alt+Shift+K", "macos")).toBe("⌘ + ⌥ + ⇧ + K");
    expect(formatShortcutForDisplay("Shift+Shift", "macos")).toBe("⇧ + Shift");
  });
});

describe("sameCombination", () => {
  it.each([
    ["CommandOrControl+Shift+G", "Shift+CommandOrControl+G", true],
    ["CommandOrControl+Shift+G", "shift+control+KeyG", true],
    ["Ctrl+Alt+X", "CommandOrControl+Alt+X", true],
    ["CommandOrControl+1", "control+Digit1", true],
    ["CommandOrControl+Num1", "ctrl+Numpad1", true],
    ["Alt+Up", "alt+ArrowUp", true],
    ["Alt+Return", "Alt+Enter", true],
    ["CommandOrControl+Shift+G", "CommandOrControl+G", false],
    ["CommandOrControl+G", "Super+G", false],
    ["CommandOrControl+1", "CommandOrControl+Num1", false],
    ["CommandOrControl+G", "", false],
    ["Hyper+G", "Hyper+G", false],
    ["", "", false],
  ])("%j and %j: %s", (a, b, same) => {
    expect(sameCombination(a, b)).toBe(same);
    expect(sameCombination(b, a)).toBe(same);
  });
});
