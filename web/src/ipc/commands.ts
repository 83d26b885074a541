// The program's own commands that the pages send: each one's arguments and answer, as the native
// dispatcher (src/app/dispatch.cpp) reads and answers them. Pages call them only through
// `command` (`invoke` takes platform commands alone), so a name or an argument that does not
// match is a type error; the scripted native side of the page tests answers each of them.
import type { GenerateResult, PendingPrompt, StreamMessage } from "../prompt/types";
import { bridge } from "./bridge";
import type { Channel } from "./index";

type NoArgs = Record<string, never>;

type LlmRequest = { apiKey: string; model: string; promptTemplate: string; text: string };

// The entry the notification-area menu shows for a prompt.
export interface PromptMenuItem {
  id: string;
  name: string;
  use_selected_text: boolean;
}

interface Commands {
  // The open request the native side kept for the prompt page, handed over once.
  take_pending_prompt: { args: NoArgs; answer: PendingPrompt | null };
  // Answers the request's id at once; the answer arrives on `onMessage`.
  stream_llm: { args: LlmRequest & { onMessage: Channel<StreamMessage> }; answer: string };
  cancel_llm: { args: { requestId: string }; answer: null };
  // `requestId` (a fresh `randomUuid`) is what "cancel_llm" stops the request by.
  generate_llm: { args: LlmRequest & { requestId: string }; answer: GenerateResult };
  restore_previous_focus: { args: NoArgs; answer: null };
  simulate_paste_command: { args: NoArgs; answer: null };
  update_tray_prompts: { args: { prompts: PromptMenuItem[] }; answer: null };
  // Whether a notification area shows the program's icon; "notification-area-changed" tells each
  // change to window "main".
  notification_area_shown: { args: NoArgs; answer: boolean };
  refresh_all_shortcuts_command: { args: NoArgs; answer: null };
  register_global_shortcut_command: { args: { shortcut: string }; answer: null };
  unregister_global_shortcut_command: { args: NoArgs; answer: null };
  register_prompt_shortcut_command: { args: { promptId: string; shortcut: string; useSelectedText: boolean }; answer: null };
  unregister_prompt_shortcut_command: { args: { promptId: string }; answer: null };
  // The ids of the stored prompts whose shortcut could not be registered.
  unregistered_prompt_shortcuts_command: { args: NoArgs; answer: string[] };
  // While a shortcut recorder listens no global shortcut fires; the native side also ends the
  // pause when the configuration window loses the focus or loads its page again.
  pause_shortcuts_command: { args: NoArgs; answer: null };
  resume_shortcuts_command: { args: NoArgs; answer: null };
}

export type CommandName = keyof Commands;
type CommandArgs<N extends CommandName> = Commands[N]["args"];
export type CommandAnswer<N extends CommandName> = Commands[N]["answer"];

// The arguments as the native side receives them: they cross as JSON, a channel as its text form.
export type WireArgs<N extends CommandName> = {
  [K in keyof CommandArgs<N>]: CommandArgs<N>[K] extends Channel<any> ? string : CommandArgs<N>[K];
};

export function command<N extends CommandName>(
  name: N,
  ...args: CommandArgs<N> extends NoArgs ? [] : [CommandArgs<N>]
): Promise<CommandAnswer<N>> {
  return bridge().invoke(name, args[0] ?? {}) as Promise<CommandAnswer<N>>;
}
