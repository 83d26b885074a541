// Helpers for the page tests: the fake bridge and the gaps of jsdom that the popover and command
// components need.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { configure, render } from "@testing-library/react";
import { createElement, type ReactElement } from "react";
import { vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../ipc/fakeBridge";
import { GlobalShortcutStore } from "./globalShortcut";
import { PromptStore } from "./promptStore";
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
