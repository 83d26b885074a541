import { cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { scriptNative } from "../../ipc/scriptedNative";
import { testQueryClient } from "../../shared/testing";
import { setUpConfigTest } from "../testing";
import { UNIVERSAL_HOLDER, useShortcutHolders } from "./holders";

const stored = (id: string, name: string, shortcut: string | null, order: number) => ({
  id,
  name,
  prompt: "p",
  order,
  shortcut,
  provider: "openai",
  model: "gpt-4.1",
  showDiff: false,
  useSelectedText: true,
  createdAt: 1,
  updatedAt: 1,
});

beforeEach(() => {
  const fake = setUpConfigTest();
  scriptNative(fake, {
    files: {
      "prompts.json": {
        prompts: [
          stored("grammar", "Fix grammar", "Shift+CommandOrControl+G", 0),
          stored("long", "x".repeat(80), "Alt+L", 1),
          stored("plain", "No shortcut", null, 2),
        ],
      },
      "global-shortcut.json": { shortcut: "ctrl+shift+Space" },
    },
  });
});
afterEach(cleanup);

function holders(recording: Parameters<typeof useShortcutHolders>[0]) {
  const client = testQueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  return renderHook(() => useShortcutHolders(recording), { wrapper });
}

describe("useShortcutHolders", () => {
  it.each([
    ["a new prompt", { promptId: null }, "CommandOrControl+Shift+G", 'the prompt "Fix grammar"'],
    ["a new prompt", { promptId: null }, "CommandOrControl+Shift+Space", UNIVERSAL_HOLDER],
    ["a new prompt", { promptId: null }, "Alt+L", `the prompt "${"x".repeat(60)}…"`],
    ["a new prompt", { promptId: null }, "CommandOrControl+Shift+H", null],
    ["the prompt that holds it", { promptId: "grammar" }, "CommandOrControl+Shift+G", null],
    ["the prompt that holds it", { promptId: "grammar" }, "CommandOrControl+Shift+Space", UNIVERSAL_HOLDER],
    ["the universal shortcut", "universal", "CommandOrControl+Shift+Space", null],
    ["the universal shortcut", "universal", "CommandOrControl+Shift+G", 'the prompt "Fix grammar"'],
  ] as const)("recording %s, %s is held by %j", async (_, recording, accelerator, holder) => {
    const { result } = holders(recording);
    // Once the stores have loaded.
    await waitFor(() => expect(result.current("Alt+L")).not.toBeNull());
    if (recording !== "universal") await waitFor(() => expect(result.current("ctrl+shift+Space")).toBe(UNIVERSAL_HOLDER));
    expect(result.current(accelerator)).toBe(holder);
  });
});
