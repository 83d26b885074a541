import type { GenerationStats } from "./types";

// The text of a failure: an error's message, or the failure itself when it is a bare text.
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === "string" ? failure : "";
}

interface StatusInput {
  // A run is under way, or one starts now that nothing holds it back.
  busy: boolean;
  // A run waits for its prompt to be known.
  waiting: boolean;
  // Some of the answer is shown.
  hasText: boolean;
  error: unknown;
  result: string | undefined;
}

// One word for each thing the user can see happen: a run under way reads "Running…" until its
// first text shows, then "Streaming…" until it is done, whatever steps it takes meanwhile.
export function statusLabel({ busy, waiting, hasText, error, result }: StatusInput): string {
  if (busy) return hasText ? "Streaming…" : "Running…";
  if (waiting) return "Waiting";
  if (error != null) return "Error";
  if (result) return "Ready to copy";
  if (result === "") return "Empty answer";
  return "Waiting";
}

// Said where the answer would be when the service answered with no text.
export const EMPTY_ANSWER = "The service answered with an empty text.";

// "1,234 tokens · 2.3s" in an English locale; none while a run is busy.
export function statsLabel(stats: GenerationStats | null, busy: boolean, locale?: string): string | undefined {
  if (!stats || busy) return undefined;
  return `${stats.tokens.total.toLocaleString(locale)} tokens · ${(stats.duration / 1000).toFixed(1)}s`;
}
