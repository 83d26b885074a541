// Accelerator text as the pages write it ("CommandOrControl+Shift+K") and its display form.
import SHORTCUT_KEY_NAMES from "./keyNames.json";

const MODIFIER_NAMES = new Set([
  "Control",
  "Alt",
  "Shift",
  "Meta",
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "ShiftLeft",
  "ShiftRight",
  "MetaLeft",
  "MetaRight",
  // The Super key as WebKitGTK names it.
  "OSLeft",
  "OSRight",
]);

// The key's name comes from its physical position (`KeyboardEvent.code`), not from the character
// it types, so a shortcut means the same keys on every layout.
export function keyNameFromCode(code: string): string {
  let name = code;
  if (name.startsWith("Key")) name = name.slice(3);
  if (name.startsWith("Digit")) name = name.slice(5);
  if (name.startsWith("Numpad")) name = "Num" + name.slice(6);
  return name.replace("Arrow", "");
}

export function isModifierKeyName(name: string): boolean {
  return MODIFIER_NAMES.has(name);
}

// The keys the native side can register, by the names `keyNameFromCode` gives them; a native
// test parses every one. Others (lock keys, input-method keys) cannot be part of a shortcut.
const KEY_NAMES: ReadonlySet<string> = new Set(SHORTCUT_KEY_NAMES);

export function isShortcutKeyName(name: string): boolean {
  return isModifierKeyName(name) || KEY_NAMES.has(name);
}

// Modifiers keep the order in which they were first pressed and come before the keys. Control
// and the Super (Windows, Command) key both mean "CommandOrControl".
export function toAcceleratorText(names: readonly string[]): string {
  const modifiers: string[] = [];
  const keys: string[] = [];
  const addModifier = (m: string) => {
    if (!modifiers.includes(m)) modifiers.push(m);
  };
  for (const name of names) {
    if (name.startsWith("Control") || name.startsWith("Meta") || name.startsWith("OS")) addModifier("CommandOrControl");
    else if (name.startsWith("Alt")) addModifier("Alt");
    else if (name.startsWith("Shift")) addModifier("Shift");
    else keys.push(name);
  }
  return [...modifiers, ...keys].join("+");
}

const MODIFIER_ALIASES: Record<string, string> = {
  commandorcontrol: "control",
  control: "control",
  ctrl: "control",
  alt: "alt",
  shift: "shift",
  super: "super",
};

const KEY_ALIASES: Record<string, string> = { return: "enter", esc: "escape", del: "delete" };

// A key as the native side compares it: letter case aside, "KeyK" and "K", "Digit1" and "1",
// "Numpad1" and "Num1", "ArrowUp" and "Up" are the same key.
function comparableKey(name: string): string {
  let key = name.toLowerCase();
  if (/^key[a-z]$/.test(key)) key = key.slice(3);
  else if (/^digit[0-9]$/.test(key)) key = key.slice(5);
  else if (key.startsWith("numpad")) key = "num" + key.slice(6);
  else if (key.startsWith("arrow")) key = key.slice(5);
  return KEY_ALIASES[key] ?? key;
}

// The combination an accelerator text names, as one text; null when it names none.
function combinationOf(accelerator: string): string | null {
  const parts = accelerator.split("+").map((p) => p.trim());
  const key = parts.pop();
  if (!key) return null;
  const modifiers = new Set<string>();
  for (const part of parts) {
    const modifier = MODIFIER_ALIASES[part.toLowerCase()];
    if (!modifier) return null;
    modifiers.add(modifier);
  }
  return [...[...modifiers].sort(), comparableKey(key)].join("+");
}

// Whether two accelerator texts name the same keys ("Shift+CommandOrControl+K" and
// "ctrl+shift+KeyK" do).
export function sameCombination(a: string, b: string): boolean {
  const combination = combinationOf(a);
  return combination !== null && combination === combinationOf(b);
}

export function formatShortcutForDisplay(accelerator: string | null | undefined, platform: string = osPlatform): string {
  if (!accelerator) return "";
  const mac = platform === "macos";
  return accelerator
    .replace("CommandOrControl", mac ? "⌘" : "Ctrl")
    .replace("Alt", mac ? "⌥" : "Alt")
    .replace("Shift", mac ? "⇧" : "Shift")
    .replaceAll("+", " + ");
}

// The platform name as the operating-system service reports it; the page sets it once at start.
let osPlatform = "linux";

export function setDisplayPlatform(platform: string): void {
  osPlatform = platform;
}
