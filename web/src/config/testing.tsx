// Helpers for the configuration page's tests.
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { configure, render } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { toast } from "sonner";
import { vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { fakeStoreService, setUpPageTest, testQueryClient } from "../shared/testing";
import { ToastHost } from "./ui/ToastHost";

// The page's work runs through promises and timers; on a busy machine it may take a while.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30_000 });

// A fresh fake bridge and page modules, and no toast left over from an earlier test (the toast
// list outlives the components that show it).
export function setUpConfigTest(): FakeBridge {
  toast.dismiss();
  return setUpPageTest();
}

export function PageFrame({ client, children }: { client: QueryClient; children: ReactNode }) {
  return (
    <QueryClientProvider client={client}>
      {children}
      <ToastHost />
    </QueryClientProvider>
  );
}

// Renders `ui` inside the page's cache and toast host.
export function renderPage(ui: ReactElement, client: QueryClient = testQueryClient()) {
  return { ...render(<PageFrame client={client}>{ui}</PageFrame>), client };
}

export interface NativeState {
  // The credential store's entries by service.
  keys: Map<string, string>;
  autostart: boolean;
  // The release the updater offers, or null.
  release: Record<string, unknown> | null;
  // Prompts whose shortcut is registered; those stored at the start are.
  registeredPrompts: Set<string>;
}

function promptsWithShortcuts(file: Record<string, unknown> | undefined): string[] {
  const prompts = file?.prompts;
  if (!Array.isArray(prompts)) return [];
  return prompts.filter((p) => typeof p?.shortcut === "string" && p.shortcut !== "").map((p) => p.id as string);
}

// Answers the platform and program commands the configuration page uses, from memory.
export function fakeNative(fake: FakeBridge, seed: Partial<{ apiKey: string | null; files: Record<string, Record<string, unknown>> }> = {}) {
  const stores = fakeStoreService(fake, seed.files ?? {});
  const state: NativeState = { keys: new Map(), autostart: false, release: null, registeredPrompts: new Set(promptsWithShortcuts(seed.files?.["prompts.json"])) };
  if (seed.apiKey != null) state.keys.set("openai", seed.apiKey);
  fake
    .on("plugin:keyring|get_password", ({ service }) => state.keys.get(service) ?? null)
    .on("plugin:keyring|set_password", ({ service, password }) => {
      state.keys.set(service, password);
      return null;
    })
    .on("plugin:keyring|delete_password", ({ service }) => {
      if (!state.keys.delete(service)) throw "No matching entry found in secure storage";
      return null;
    })
    .on("plugin:app|version", () => "1.1.1")
    .on("plugin:os|platform", () => "linux")
    .on("plugin:macos-permissions|check_accessibility_permission", () => true)
    .on("plugin:autostart|is_enabled", () => state.autostart)
    .on("plugin:autostart|enable", () => {
      state.autostart = true;
      return null;
    })
    .on("plugin:autostart|disable", () => {
      state.autostart = false;
      return null;
    })
    .on("plugin:updater|check", () => state.release)
    .on("register_prompt_shortcut_command", ({ promptId }) => {
      state.registeredPrompts.add(promptId);
      return null;
    })
    .on("unregister_prompt_shortcut_command", ({ promptId }) => {
      state.registeredPrompts.delete(promptId);
      return null;
    })
    .on("unregistered_prompt_shortcuts_command", () => promptsWithShortcuts(stores.files.get("prompts.json")).filter((id) => !state.registeredPrompts.has(id)))
    .on("register_global_shortcut_command", () => null)
    .on("unregister_global_shortcut_command", () => null)
    .on("update_tray_prompts", () => null)
    .on("plugin:opener|open_url", () => null)
    .on("plugin:window|start_dragging", () => null)
    .on("plugin:window|internal_toggle_maximize", () => null);
  return { ...stores, state };
}
