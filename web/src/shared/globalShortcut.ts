import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { command } from "../ipc/commands";
import type { Store } from "../platform/store";
import { nameDroppedValue } from "./droppedValue";
import { queryKeys } from "./queryClient";
import { openStoreOnce } from "./storeOpening";

const GLOBAL_SHORTCUT_FILE = "global-shortcut.json";

function isBlank(text: string | null | undefined): boolean {
  return !text || text.trim() === "";
}

// The universal shortcut that opens the prompt window without a prompt.
export class GlobalShortcutStore {
  private static instance: GlobalShortcutStore | null = null;
  store: Store | null = null;
  initPromise: Promise<Store> | null = null;
  // What this page registered itself; the native side registers the stored one at start-up.
  registeredShortcut: string | null = null;

  static getInstance(): GlobalShortcutStore {
    return (GlobalShortcutStore.instance ??= new GlobalShortcutStore());
  }

  getStore(): Promise<Store> {
    return openStoreOnce(this, GLOBAL_SHORTCUT_FILE, { shortcut: "" });
  }

  async getShortcut(): Promise<string | null> {
    const store = await this.getStore();
    const shortcut = await store.get<unknown>("shortcut");
    if (typeof shortcut === "string") return isBlank(shortcut) ? null : shortcut;
    if (shortcut !== undefined && shortcut !== null) nameDroppedValue("The universal shortcut", shortcut, "a text", null);
    return null;
  }

  async registerShortcut(shortcut: string): Promise<void> {
    if (!shortcut || shortcut === this.registeredShortcut) return;
    try {
      await command("register_global_shortcut_command", { shortcut });
      this.registeredShortcut = shortcut;
    } catch (error) {
      console.error("Failed to register global shortcut:", error);
      throw error;
    }
  }

  // Always asks: the native side registered the stored shortcut at start-up, which this page
  // instance knows nothing of. With nothing registered the command answers null.
  async unregisterShortcut(): Promise<void> {
    try {
      await command("unregister_global_shortcut_command");
      this.registeredShortcut = null;
    } catch (error) {
      const which = this.registeredShortcut === null ? "" : ` "${this.registeredShortcut}"`;
      console.error(`Failed to unregister global shortcut${which}:`, error);
    }
  }

  async persist(shortcut: string | null): Promise<void> {
    const store = await this.getStore();
    if (shortcut !== null && !isBlank(shortcut)) await store.set("shortcut", shortcut);
    else await store.delete("shortcut");
    await store.save();
  }

  async setShortcut(shortcut: string | null): Promise<void> {
    if (shortcut !== null && !isBlank(shortcut)) await this.registerShortcut(shortcut);
    else await this.unregisterShortcut();
    await this.persist(shortcut);
  }

  // The native side registers the stored shortcut when it starts.
  async registerShortcutOnStartup(): Promise<void> {}
}

export function useGlobalShortcut() {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: queryKeys.globalShortcut,
    queryFn: () => GlobalShortcutStore.getInstance().getShortcut(),
  });
  const updateShortcut = useMutation({
    mutationFn: (shortcut: string | null) => GlobalShortcutStore.getInstance().setShortcut(shortcut),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: queryKeys.globalShortcut }),
  });
  return {
    shortcut: query.data ?? null,
    isLoading: query.isLoading,
    isError: query.isError,
    error: query.error,
    updateShortcut,
  };
}
