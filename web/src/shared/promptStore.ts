// The prompts file: reading and repairing the list, and each change to it, which the native
// shortcuts and the notification-area menu follow.
import { command, type PromptMenuItem } from "../ipc/commands";
import type { Store, StoreLoadProblem } from "../platform/store";
import { nameDroppedValue } from "./droppedValue";
import {
  deepEqual,
  FIELD_RULES,
  giveDuplicatesFreshIds,
  hasShortcut,
  isValidPrompt,
  mergePromptDefaults,
  normalizePromptOrder,
  PROMPT_DEFAULTS,
  wrongTypedFields,
  type NewPrompt,
  type PromptUpdates,
  type RawPrompt,
  type StoredPrompt,
} from "./promptSchema";
import { openStoreOnce } from "./storeOpening";
import { randomUuid } from "./uuid";

// The prompt was saved and the menu updated, but the native side refused its shortcut.
export class ShortcutNotRegisteredError extends Error {
  constructor(
    readonly prompt: StoredPrompt,
    readonly reason: unknown,
  ) {
    super(`The shortcut "${prompt.shortcut}" of prompt "${prompt.name}" was not registered: ${String(reason)}`);
    this.name = "ShortcutNotRegisteredError";
  }
}

const PROMPTS_FILE = "prompts.json";
const PROMPTS_KEY = "prompts";

// Why a change is refused while the stored list could not be read and the user has not yet
// chosen to start a new one.
export const UNREADABLE_PROMPTS_REFUSAL = "Your prompts could not be read: start a new list before changing them";

export class PromptStore {
  private static instance: PromptStore | null = null;
  store: Store | null = null;
  initPromise: Promise<Store> | null = null;
  // The store handle known to have no load problem: one can only arise when the native store
  // is created, so it is asked about only until it has none.
  private readableStore: Store | null = null;
  // The stored values of wrong type that the list read last stood in for with defaults, by
  // prompt id: written back as they were until the user changes that field.
  private setAside = new Map<string, RawPrompt>();
  // Every operation that reads the list and may write it back waits for the one before, so that
  // none writes over a change it did not read.
  private queue: Promise<unknown> = Promise.resolve();

  static getInstance(): PromptStore {
    return (PromptStore.instance ??= new PromptStore());
  }

  async getStore(): Promise<Store> {
    try {
      return await openStoreOnce(this, PROMPTS_FILE, { prompts: [] }, true);
    } catch (error) {
      console.error("Failed to load prompt store:", error);
      throw error;
    }
  }

  // Runs `operation` once every one before it is done; a failure other than a refused shortcut
  // is logged after `failureLog`, when given, and passed on.
  private inTurn<T>(operation: () => Promise<T>, failureLog?: string): Promise<T> {
    const result = this.queue.then(operation).catch((error: unknown) => {
      if (failureLog && !(error instanceof ShortcutNotRegisteredError)) console.error(failureLog, error);
      throw error;
    });
    this.queue = result.catch(() => {});
    return result;
  }

  // The normalised list; never fails (an empty list when the store cannot be read).
  getAllPrompts(): Promise<StoredPrompt[]> {
    return this.inTurn(() => this.readAllPrompts());
  }

  private async readAllPrompts(): Promise<StoredPrompt[]> {
    try {
      return await this.readPrompts(false);
    } catch (error) {
      console.error("Critical error in getAllPrompts:", error);
      return [];
    }
  }

  // Why the stored list could not be read, and where the unreadable file was kept; null when
  // it was read.
  async getLoadProblem(): Promise<StoreLoadProblem | null> {
    const store = await this.getStore();
    if (this.readableStore === store) return null;
    const problem = await store.loadProblem();
    if (!problem) this.readableStore = store;
    return problem;
  }

  // The user's choice after an unreadable list: the empty list is saved, and changes are
  // accepted again.
  startNewList(): Promise<void> {
    return this.inTurn(() => this.save());
  }

  // Reads and normalises the list, writing it back when normalising changed it. Writers read
  // with `strict`: a store that cannot be read, or whose file could not be read when it was
  // created, fails them instead of giving an empty list, which they would write over the
  // stored prompts.
  private async readPrompts(strict: boolean): Promise<StoredPrompt[]> {
    let store: Store;
    let stored: unknown;
    let unreadable: StoreLoadProblem | null;
    try {
      store = await this.getStore();
      stored = await store.get(PROMPTS_KEY);
      unreadable = await this.getLoadProblem();
    } catch (error) {
      console.error("Failed to read prompts from store:", error);
      if (strict) throw error;
      return [];
    }
    if (unreadable && strict) throw new Error(UNREADABLE_PROMPTS_REFUSAL);
    let list: unknown[];
    if (Array.isArray(stored)) list = stored;
    else if (stored === undefined || stored === null) list = [];
    else {
      console.error("Prompts store contains non-array data, resetting to empty array");
      list = [];
    }
    const kept = list.filter(isValidPrompt).map((p) => ({ ...p }));
    if (kept.length !== list.length) console.warn(`Filtered out ${list.length - kept.length} invalid prompts`);
    const renamed = giveDuplicatesFreshIds(kept);
    const { prompts, changed } = normalizePromptOrder(kept);
    this.setAsideWrongTyped(prompts);
    const result = prompts.map(mergePromptDefaults);
    const written = this.withSetAside(result);
    if (!unreadable && (renamed > 0 || changed || !deepEqual(written, kept))) {
      try {
        await store.set(PROMPTS_KEY, written);
        await store.save();
      } catch (error) {
        console.error("Failed to save prompts to store:", error);
        return result;
      }
      // The native side registered shortcuts and built the menu under the repeated ids.
      if (renamed > 0) await this.followRenamedIds();
    }
    return result;
  }

  private setAsideWrongTyped(prompts: RawPrompt[]): void {
    this.setAside.clear();
    for (const prompt of prompts) {
      const wrong = wrongTypedFields(prompt);
      if (!wrong) continue;
      const id = prompt.id as string;
      this.setAside.set(id, wrong);
      for (const [field, value] of Object.entries(wrong)) {
        nameDroppedValue(`The ${field} of prompt "${id}"`, value, FIELD_RULES[field].expected, PROMPT_DEFAULTS[field]);
      }
    }
  }

  // The list as stored: each wrong-typed value the user has not changed goes back in its place.
  private withSetAside(prompts: StoredPrompt[]): StoredPrompt[] {
    if (this.setAside.size === 0) return prompts;
    return prompts.map((p) => {
      const aside = this.setAside.get(p.id);
      return aside ? { ...p, ...aside } : p;
    });
  }

  private async followRenamedIds(): Promise<void> {
    try {
      await command("refresh_all_shortcuts_command");
    } catch (error) {
      console.error("Failed to refresh shortcuts:", error);
    }
    await this.sendTrayMenu();
  }

  // Stores the list; a failure is logged with `failureLog`, when given, and passed on.
  private async writePrompts(prompts: StoredPrompt[], failureLog?: string): Promise<void> {
    try {
      const store = await this.getStore();
      await store.set(PROMPTS_KEY, this.withSetAside(prompts));
      await this.save();
    } catch (error) {
      if (failureLog) console.error(failureLog, error);
      throw error;
    }
  }

  // A failure is logged and does not stop the change being made.
  private async unregisterShortcut(promptId: string): Promise<void> {
    try {
      await command("unregister_prompt_shortcut_command", { promptId });
    } catch (error) {
      console.error("Failed to unregister shortcut:", error);
    }
  }

  async save(): Promise<void> {
    try {
      const store = await this.getStore();
      await store.save();
    } catch (error) {
      console.error("Failed to save prompt store:", error);
      throw error;
    }
  }

  createPrompt(data: NewPrompt): Promise<StoredPrompt> {
    return this.inTurn(() => this.create(data), "Failed to create prompt:");
  }

  private async create(data: NewPrompt): Promise<StoredPrompt> {
    const prompts = await this.readPrompts(true);
    const now = Date.now();
    const created: RawPrompt = {
      ...data,
      id: randomUuid(),
      createdAt: now,
      updatedAt: now,
      order: typeof data.order === "number" ? data.order : prompts.length,
    };
    const written = normalizePromptOrder([...prompts, created]).prompts.map(mergePromptDefaults);
    await this.writePrompts(written);
    const prompt = written.find((p) => p.id === created.id);
    if (!prompt) throw new Error("Failed to find created prompt after save");
    const refusal = await this.tryRegisterShortcut(prompt);
    await this.sendTrayMenu();
    if (refusal) throw refusal;
    return prompt;
  }

  updatePrompt(id: string, updates: PromptUpdates): Promise<StoredPrompt | null> {
    return this.inTurn(() => this.update(id, updates), "Failed to update prompt:");
  }

  private async update(id: string, updates: PromptUpdates): Promise<StoredPrompt | null> {
    const prompts = await this.readPrompts(true);
    const old = prompts.find((p) => p.id === id);
    if (!old) return null;
    // A field the user sets replaces the stored value that had the wrong type.
    const aside = this.setAside.get(id);
    if (aside) for (const field of Object.keys(updates)) delete aside[field];
    const updated: StoredPrompt = { ...old, ...updates, id, updatedAt: Date.now() };
    const written = normalizePromptOrder(prompts.map((p) => (p.id === id ? updated : p))).prompts.map(mergePromptDefaults);
    await this.writePrompts(written, "Failed to save updated prompt:");
    await this.sendTrayMenu();
    if (hasShortcut(old)) await this.unregisterShortcut(id);
    const result = written.find((p) => p.id === id) ?? updated;
    const refusal = await this.tryRegisterShortcut(result);
    if (refusal) throw refusal;
    return result;
  }

  deletePrompt(id: string): Promise<boolean> {
    return this.inTurn(() => this.remove(id), "Failed to delete prompt:");
  }

  private async remove(id: string): Promise<boolean> {
    const prompts = await this.readPrompts(true);
    const doomed = prompts.find((p) => p.id === id);
    if (!doomed) return false;
    if (hasShortcut(doomed)) await this.unregisterShortcut(id);
    const written = normalizePromptOrder(prompts.filter((p) => p.id !== id)).prompts.map(mergePromptDefaults);
    await this.writePrompts(written, "Failed to save after deleting prompt:");
    await this.sendTrayMenu();
    return true;
  }

  reorderPrompts(ids: string[]): Promise<StoredPrompt[]> {
    return this.inTurn(() => this.reorder(ids), "Failed to reorder prompts:");
  }

  private async reorder(ids: string[]): Promise<StoredPrompt[]> {
    const prompts = await this.readPrompts(true);
    const byId = new Map(prompts.map((p) => [p.id, p]));
    const named: StoredPrompt[] = [];
    for (const id of ids) {
      const prompt = byId.get(id);
      if (!prompt) continue;
      named.push(prompt);
      byId.delete(id);
    }
    const rest = prompts.filter((p) => byId.has(p.id));
    const now = Date.now();
    const reordered = [...named, ...rest].map((p, i) => mergePromptDefaults(p.order === i ? p : { ...p, order: i, updatedAt: now }));
    await this.writePrompts(reordered, "Failed to save reordered prompts:");
    await this.sendTrayMenu();
    return reordered;
  }

  async registerShortcutForPrompt(prompt: StoredPrompt): Promise<void> {
    if (!hasShortcut(prompt)) return;
    try {
      await command("register_prompt_shortcut_command", {
        promptId: prompt.id,
        shortcut: prompt.shortcut,
        useSelectedText: prompt.useSelectedText ?? true,
      });
    } catch (error) {
      console.error(`Failed to register shortcut for prompt "${prompt.name}":`, error);
      throw error;
    }
  }

  // A refused shortcut does not undo the saved prompt: the caller reports it once the rest is done.
  private async tryRegisterShortcut(prompt: StoredPrompt): Promise<ShortcutNotRegisteredError | null> {
    try {
      await this.registerShortcutForPrompt(prompt);
      return null;
    } catch (error) {
      return new ShortcutNotRegisteredError(prompt, error);
    }
  }

  // Sends the current list to the notification-area menu.
  updateTrayMenu(): Promise<void> {
    return this.inTurn(() => this.sendTrayMenu());
  }

  private async sendTrayMenu(): Promise<void> {
    try {
      const prompts = await this.readAllPrompts();
      const items: PromptMenuItem[] = prompts.map((p) => ({
        id: p.id,
        name: p.name,
        use_selected_text: p.useSelectedText ?? true,
      }));
      await command("update_tray_prompts", { prompts: items });
    } catch (error) {
      console.error("Failed to update tray menu:", error);
    }
  }
}
