import type { GenerationStats } from "./types";

// The text of a failure: an error's message, or the failure itself when it is a bare text.
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === "string" ? failure : "";
}

interface StatusInput {
  isStreaming: boolean;
  isGenerating: boolean;
  error: unknown;
  result: string | undefined;
}

export function statusLabel({ isStreaming, isGenerating, error, result }: StatusInput): string {
  if (isStreaming) return "Streaming…";
  if (isGenerating) return "Running…";
  if (error != null) return "Error";
  if (result) return "Ready to copy";
  return "Waiting";
}

// "1,234 tokens · 2.3s" in an English locale; none while a run is busy.
export function statsLabel(stats: GenerationStats | null, busy: boolean, locale?: string): string | undefined {
  if (!stats || busy) return undefined;
  return `${stats.tokens.total.toLocaleString(locale)} tokens · ${(stats.duration / 1000).toFixed(1)}s`;
}
