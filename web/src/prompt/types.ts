// Records the native side sends to the prompt page.

export type OpenSource = "manual" | "clipboard";

// An open request: the prompt to run (empty for none), where the text came from, and the text.
export interface PendingPrompt {
  prompt_id?: string | null;
  source?: string | null;
  content?: string | null;
  // Why the content is empty when the clipboard was not used (it held a password).
  notice?: string | null;
  // Why nothing was captured: the opener refused the selection (it was too large, say).
  error?: string | null;
}

// A press of a prompt's shortcut while the window is in front: run it on the text shown.
export interface RerunRequest {
  prompt_id?: string | null;
}

interface TokenUsage {
  total: number;
  input: number;
  output: number;
}

export interface GenerationStats {
  tokens: TokenUsage;
  duration: number;
}

export interface GenerateResult {
  text: string;
  stats: GenerationStats;
}

export type StreamMessage =
  | { event: "Token"; data: { delta: string } }
  | { event: "Complete"; data: GenerateResult }
  | { event: "Error"; data: { error: string } };
