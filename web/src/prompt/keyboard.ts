// The two key tables of the prompt page. Each gives the action of the first row that matches,
// or null when none does (the key then keeps its default).
import type { StoredPrompt } from "../shared/promptSchema";

export interface KeyPress {
  key: string;
  // The physical key; read only where the engine gives no key value (see isTab).
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

type InputModeAction =
  | { kind: "close" }
  | { kind: "send" }
  | { kind: "select"; promptId: string | null }
  | { kind: "nothing" };

interface InputModeState {
  prompts: readonly StoredPrompt[];
  selectedPromptId: string | null;
}

function nextPromptId({ prompts, selectedPromptId }: InputModeState): string | null | undefined {
  if (prompts.length === 0) return undefined;
  const at = prompts.findIndex((p) => p.id === selectedPromptId);
  return prompts[at < 0 ? 0 : (at + 1) % prompts.length].id;
}

// X reports Shift+Tab as ISO_Left_Tab, for which WebKitGTK gives the key value "Unidentified"
// with the code "Tab".
function isTab(press: KeyPress): boolean {
  return press.key === "Tab" || (press.key === "Unidentified" && press.code === "Tab");
}

export function inputModeAction(press: KeyPress, state: InputModeState): InputModeAction | null {
  const command = press.ctrlKey || press.metaKey;
  if (press.key === "Escape") return { kind: "close" };
  if (command && press.key === "Enter") return { kind: "send" };
  if (press.shiftKey && isTab(press)) {
    const id = nextPromptId(state);
    return id === undefined ? { kind: "nothing" } : { kind: "select", promptId: id };
  }
  if (command && press.key === "0") return { kind: "select", promptId: null };
  if (command && press.key.length === 1 && press.key >= "1" && press.key <= "9") {
    const prompt = state.prompts[Number(press.key) - 1];
    return prompt ? { kind: "select", promptId: prompt.id } : { kind: "nothing" };
  }
  return null;
}

type ResultModeAction = "close" | "regenerate" | "paste" | "copy";

interface ResultModeState {
  hasText: boolean;
  focusInTextField: boolean;
}

export function resultModeAction(press: KeyPress, { hasText, focusInTextField }: ResultModeState): ResultModeAction | null {
  const command = press.ctrlKey || press.metaKey;
  if (press.key === "Escape") return "close";
  if (command && press.key === "Enter") return "regenerate";
  if ((press.key === "r" || press.key === "R") && !command && hasText && !focusInTextField) return "regenerate";
  if (press.key === "Enter" && !command && hasText) return press.shiftKey ? "paste" : "copy";
  return null;
}

export function isTextField(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) {
    return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file", "image"].includes(element.type);
  }
  return element instanceof HTMLElement && element.isContentEditable;
}
