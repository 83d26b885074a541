// The prompt list's page tests: a scripted store, a native side that accepts every shortcut and
// menu, and prompts as the store writes them.
import { vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { scriptStoreService, type ScriptedStore } from "../ipc/scriptedNative";
import { PROMPT_DEFAULTS, type StoredPrompt } from "./promptSchema";
import { setUpPageTest } from "./testing";

export function storedPrompt(id: string, order: number, extra: Partial<StoredPrompt> = {}): StoredPrompt {
  return { ...PROMPT_DEFAULTS, id, name: id.toUpperCase(), order, createdAt: 1000 + order, updatedAt: 1000 + order, ...extra };
}

export function setUpPromptsTest(): { fake: FakeBridge; stores: ScriptedStore; stored: () => StoredPrompt[] } {
  const fake = setUpPageTest();
  const stores = scriptStoreService(fake);
  fake
    .on("register_prompt_shortcut_command", () => null)
    .on("unregister_prompt_shortcut_command", () => null)
    .on("update_tray_prompts", () => null);
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  return { fake, stores, stored: () => stores.files.get("prompts.json")?.prompts as StoredPrompt[] };
}
