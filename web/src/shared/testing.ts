// Helpers for the page tests: the fake bridge, the gaps of jsdom that the popover and command
// components need, and an in-memory store service.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { configure, render } from "@testing-library/react";
import { createElement, type ReactElement } from "react";
import { vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../ipc/fakeBridge";
import type { StoreLoadProblem } from "../platform/store";
import { GlobalShortcutStore } from "./globalShortcut";
import { PromptStore } from "./prompts";
import { SettingsStore } from "./settings";
import { ThemeStore } from "./theme";

// Bounds for waits and tests that hold on a machine shared by many builds.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20000 });

class NoResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}

export function setUpPageTest(): FakeBridge {
  const w = window as unknown as Record<string, unknown>;
  w.ResizeObserver ??= NoResizeObserver;
  Element.prototype.scrollIntoView ??= function scrollIntoView() {};
  Element.prototype.hasPointerCapture ??= () => false;
  Element.prototype.releasePointerCapture ??= () => {};
  w.matchMedia ??= (query: string) => ({
    matches: false,
    media: query,
    addEventListener() {},
    removeEventListener() {},
    addListener() {},
    removeListener() {},
    dispatchEvent: () => false,
    onchange: null,
  });
  resetStoreModules();
  return installFakeBridge();
}

// Forgets the opened stores of the page modules, as a fresh page would have them.
export function resetStoreModules(): void {
  for (const module of [SettingsStore.getInstance(), ThemeStore.getInstance(), PromptStore.getInstance(), GlobalShortcutStore.getInstance()]) {
    module.store = null;
    module.initPromise = null;
  }
  GlobalShortcutStore.getInstance().registeredShortcut = null;
}

// A cache like the page's, without retries so that failures show at once.
export function testQueryClient(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { retry: false } } });
}

export function renderWithClient(ui: ReactElement, client: QueryClient = testQueryClient()) {
  const wrap = (node: ReactElement) => createElement(QueryClientProvider, { client }, node);
  const result = render(wrap(ui));
  return { ...result, client, rerender: (next: ReactElement) => result.rerender(wrap(next)) };
}

export interface FakeStoreService {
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

// Answers the store commands on `fake` from memory, as the native service does: the first
// opener's defaults apply, later openings share the store.
export function fakeStoreService(fake: FakeBridge, seed: Record<string, Record<string, unknown>> = {}): FakeStoreService {
  const files = new Map<string, Record<string, unknown>>(Object.entries(seed).map(([k, v]) => [k, structuredClone(v)]));
  const saves = new Map<string, number>();
  const problems = new Map<string, StoreLoadProblem>();
  const saved = new Map<string, Record<string, unknown>>();
  let saveFailure: string | null = null;
  const paths: string[] = [];
  const opened = new Set<string>();
  const pathOf = (rid: number) => {
    const path = paths[rid - 1];
    if (!path) throw `store ${rid} not found`;
    return path;
  };
  const data = (rid: number) => files.get(pathOf(rid))!;
  fake
    .on("plugin:store|load", ({ path, options }) => {
      if (!opened.has(path)) {
        opened.add(path);
        files.set(path, { ...(options?.defaults ?? {}), ...(files.get(path) ?? {}) });
        saved.set(path, structuredClone(files.get(path)!));
      }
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
    .on("plugin:store|load_problem", ({ rid }) => problems.get(paths[rid - 1]) ?? null)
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
