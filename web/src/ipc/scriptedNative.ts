// The native side of the page tests and the browser tests, scripted from memory: it answers
// every command the pages send as the program does, so a page runs whole without the program.
// A test changes one answer with `bridge.on` and reads what happened from the returned state.
import type { PendingPrompt } from "../prompt/types";
import type { StoreLoadProblem } from "../platform/store";
import { CREDENTIAL_USER } from "../shared/apiKey";
import type { CommandName } from "./commands";
import type { CommandHandler, FakeBridge, HandlerFor } from "./fakeBridge";

export interface NativeSeed {
  // The stored key of the default provider, or null for none.
  apiKey?: string | null;
  // The store files' content by file name.
  files?: Record<string, Record<string, unknown>>;
  // The open request that "take_pending_prompt" hands over once.
  pending?: PendingPrompt | null;
}

// The credential store's entry name of `service` for `user`.
export const credential = (service: string, user: string = CREDENTIAL_USER) => `${service}\u0000${user}`;

interface NativeState {
  // The credential store's entries by `credential(service, user)`.
  keys: Map<string, string>;
  autostart: boolean;
  // The release the updater offers, or null.
  release: Record<string, unknown> | null;
  // Prompts whose shortcut is registered; those stored at the start are.
  registeredPrompts: Set<string>;
  // Whether a recorder has paused the global shortcuts.
  shortcutsPaused: boolean;
  pending: PendingPrompt | null;
  // The channel argument of each "stream_llm" call, in call order; the request ids are "req-<n>".
  streams: string[];
}

export interface ScriptedStore {
  // The in-memory content of each store file.
  files: Map<string, Record<string, unknown>>;
  // How often each file was saved.
  saves: Map<string, number>;
  // Files that could not be used when their store was created; a save ends the problem.
  problems: Map<string, StoreLoadProblem>;
  // While set, every save fails with this text and the store goes back to what was last saved,
  // as the native service does.
  failSaves(error: string | null): void;
}

interface ScriptedNative extends ScriptedStore {
  state: NativeState;
}

// What "generate_llm" answers unless a test says otherwise.
export const SCRIPTED_ANSWER = { text: "Plain answer", stats: { tokens: { total: 1234, input: 1000, output: 234 }, duration: 2345 } };

// Answers the store commands from memory as the native service does: one resource id per file
// for every opener, the first opener's defaults, and a failed save undoing the changes since the
// last one.
export function scriptStoreService(bridge: FakeBridge, seed: Record<string, Record<string, unknown>> = {}): ScriptedStore {
  const files = new Map<string, Record<string, unknown>>(Object.entries(seed).map(([k, v]) => [k, structuredClone(v)]));
  const saves = new Map<string, number>();
  const problems = new Map<string, StoreLoadProblem>();
  const saved = new Map<string, Record<string, unknown>>();
  let saveFailure: string | null = null;
  // The file of each resource id, the first at index 0.
  const paths: string[] = [];
  const pathOf = (rid: number) => {
    const path = paths[rid - 1];
    if (path === undefined) throw `No open store has the resource id ${rid}`;
    return path;
  };
  const data = (rid: number) => files.get(pathOf(rid))!;
  bridge
    .on("plugin:store|load", ({ path, options }) => {
      const known = paths.indexOf(path);
      if (known >= 0) return known + 1;
      files.set(path, { ...(options?.defaults ?? {}), ...(files.get(path) ?? {}) });
      saved.set(path, structuredClone(files.get(path)!));
      paths.push(path);
      return paths.length;
    })
    .on("plugin:store|get", ({ rid, key }) => {
      const store = data(rid);
      return key in store ? [store[key], true] : [null, false];
    })
    .on("plugin:store|set", ({ rid, key, value }) => {
      data(rid)[key] = value;
      return null;
    })
    .on("plugin:store|has", ({ rid, key }) => key in data(rid))
    .on("plugin:store|delete", ({ rid, key }) => {
      const store = data(rid);
      const had = key in store;
      delete store[key];
      return had;
    })
    .on("plugin:store|entries", ({ rid }) => Object.entries(data(rid)))
    .on("plugin:store|keys", ({ rid }) => Object.keys(data(rid)))
    .on("plugin:store|load_problem", ({ rid }) => problems.get(pathOf(rid)) ?? null)
    .on("plugin:store|save", ({ rid }) => {
      const path = pathOf(rid);
      if (saveFailure !== null) {
        files.set(path, structuredClone(saved.get(path)!));
        throw saveFailure;
      }
      saves.set(path, (saves.get(path) ?? 0) + 1);
      saved.set(path, structuredClone(files.get(path)!));
      problems.delete(path);
      return null;
    });
  return {
    files,
    saves,
    problems,
    failSaves: (error) => {
      saveFailure = error;
    },
  };
}

function promptsWithShortcuts(file: Record<string, unknown> | undefined): string[] {
  const prompts = file?.prompts;
  if (!Array.isArray(prompts)) return [];
  return prompts.filter((p) => typeof p?.shortcut === "string" && p.shortcut !== "").map((p) => p.id as string);
}

// Scripts `bridge` as the whole native side: the store service, the platform services and the
// program's own commands, each of the latter from its table entry.
export function scriptNative(bridge: FakeBridge, seed: NativeSeed = {}): ScriptedNative {
  const stores = scriptStoreService(bridge, seed.files ?? {});
  const state: NativeState = {
    keys: new Map(),
    autostart: false,
    release: null,
    registeredPrompts: new Set(promptsWithShortcuts(seed.files?.["prompts.json"])),
    shortcutsPaused: false,
    pending: seed.pending ?? null,
    streams: [],
  };
  if (seed.apiKey != null) state.keys.set(credential("openai"), seed.apiKey);

  const own: { [N in CommandName]: HandlerFor<N> } = {
    take_pending_prompt: () => {
      const request = state.pending;
      state.pending = null;
      return request;
    },
    stream_llm: ({ onMessage }) => {
      state.streams.push(onMessage);
      return `req-${state.streams.length}`;
    },
    cancel_llm: () => null,
    generate_llm: () => structuredClone(SCRIPTED_ANSWER),
    restore_previous_focus: () => null,
    simulate_paste_command: () => null,
    update_tray_prompts: () => null,
    notification_area_shown: () => true,
    refresh_all_shortcuts_command: () => null,
    register_global_shortcut_command: () => null,
    unregister_global_shortcut_command: () => null,
    register_prompt_shortcut_command: ({ promptId }) => {
      state.registeredPrompts.add(promptId);
      return null;
    },
    unregister_prompt_shortcut_command: ({ promptId }) => {
      state.registeredPrompts.delete(promptId);
      return null;
    },
    unregistered_prompt_shortcuts_command: () =>
      promptsWithShortcuts(stores.files.get("prompts.json")).filter((id) => !state.registeredPrompts.has(id)),
    pause_shortcuts_command: () => {
      state.shortcutsPaused = true;
      return null;
    },
    resume_shortcuts_command: () => {
      state.shortcutsPaused = false;
      return null;
    },
  };
  for (const [name, answer] of Object.entries(own) as [string, CommandHandler][]) bridge.on(name, answer);

  const platform: Record<string, CommandHandler> = {
    "plugin:keyring|get_password": ({ service, user }) => state.keys.get(credential(service, user)) ?? null,
    "plugin:keyring|set_password": ({ service, user, password }) => (state.keys.set(credential(service, user), password), null),
    "plugin:keyring|delete_password": ({ service, user }) => {
      if (!state.keys.delete(credential(service, user))) throw "No matching entry found in secure storage";
      return null;
    },
    "plugin:app|version": () => "1.1.1",
    "plugin:os|platform": () => "linux",
    "plugin:updater|check": () => state.release,
    "plugin:autostart|is_enabled": () => state.autostart,
    "plugin:autostart|enable": () => ((state.autostart = true), null),
    "plugin:autostart|disable": () => ((state.autostart = false), null),
    "plugin:macos-permissions|check_accessibility_permission": () => true,
    "plugin:macos-permissions|request_accessibility_permission": () => null,
    "plugin:window|hide": () => null,
    "plugin:window|start_dragging": () => null,
    "plugin:window|internal_toggle_maximize": () => null,
    "plugin:clipboard-manager|write_text": () => null,
    "plugin:opener|open_url": () => null,
    "plugin:process|restart": () => null,
  };
  for (const [name, answer] of Object.entries(platform)) bridge.on(name, answer);
  return { ...stores, state };
}
