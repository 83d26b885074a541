// Who already holds a combination on the configuration page: a prompt or the universal shortcut.
// The recorder refuses a taken combination and names its holder, where the native side would
// refuse it later with a less helpful text, or the old holder would stop working.
import { useGlobalShortcut } from "../../shared/globalShortcut";
import { usePrompts } from "../../shared/promptHooks";
import { sameCombination } from "./accelerator";

// The holder of `accelerator` as the refusal names it, or null when it is free.
export type HolderOf = (accelerator: string) => string | null;

// A hand-edited name can be of any length.
const NAME_LIMIT = 60;

export const UNIVERSAL_HOLDER = "the universal prompt window shortcut";

export function promptHolder(name: string): string {
  const trimmed = name.trim();
  if (trimmed === "") return "an unnamed prompt";
  return `the prompt "${trimmed.length > NAME_LIMIT ? `${trimmed.slice(0, NAME_LIMIT)}…` : trimmed}"`;
}

// The holders besides the one being recorded: every prompt but `recordingPromptId`, and the
// universal shortcut unless it is the one being recorded.
export function useShortcutHolders(recording: { promptId: string | null } | "universal"): HolderOf {
  const { prompts } = usePrompts();
  const { shortcut: universal } = useGlobalShortcut();
  return (accelerator) => {
    if (recording !== "universal" && universal && sameCombination(universal, accelerator)) return UNIVERSAL_HOLDER;
    const holder = prompts.find(
      (p) => (recording === "universal" || p.id !== recording.promptId) && p.shortcut && sameCombination(p.shortcut, accelerator),
    );
    return holder ? promptHolder(holder.name) : null;
  };
}
