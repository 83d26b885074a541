import { useQuery } from "@tanstack/react-query";
import { command } from "../../ipc/commands";
import type { StoredPrompt } from "../../shared/promptSchema";

// The prompts whose shortcut the native side could not register (it does not parse, or the
// combination is taken). Asked again whenever a prompt's shortcut or edit time changes, so a
// save that registered or refused a shortcut shows on its card.
export function useUnregisteredShortcuts(prompts: readonly StoredPrompt[]): ReadonlySet<string> {
  const shortcuts = prompts.map((p) => [p.id, p.shortcut, p.updatedAt]);
  const query = useQuery({
    queryKey: ["unregistered-shortcuts", shortcuts],
    queryFn: async () => new Set(await command("unregistered_prompt_shortcuts_command")),
    placeholderData: (previous) => previous,
  });
  return query.data ?? NONE;
}

const NONE: ReadonlySet<string> = new Set();
