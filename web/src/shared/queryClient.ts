import { QueryClient } from "@tanstack/react-query";

// One cache per page with the library's default policies: stale at once, read again on mount,
// on visibility and on invalidation, three retries after 1 s, 2 s and 4 s, unused results
// dropped after five minutes, changes not retried.
export function createPageQueryClient(): QueryClient {
  return new QueryClient();
}

export const queryKeys = {
  settings: ["settings"] as const,
  theme: ["theme"] as const,
  globalShortcut: ["global-shortcut"] as const,
  apiKey: (provider: string) => ["apiKey", provider] as const,
  prompts: ["prompts"] as const,
  prompt: (id: string) => ["prompts", id] as const,
  promptsLoadProblem: ["promptsLoadProblem"] as const,
  appVersion: ["appVersion"] as const,
  autostart: ["autostart"] as const,
  accessibilityPermission: ["permissions", "accessibility"] as const,
};
