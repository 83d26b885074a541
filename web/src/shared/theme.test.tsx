import { act, cleanup, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { renderWithClient, setUpPageTest } from "./testing";
import { scriptStoreService, type ScriptedStore } from "../ipc/scriptedNative";
import { ThemeStore, useTheme } from "./theme";
import { ThemeProvider } from "./ThemeProvider";

let fake: FakeBridge;
let stores: ScriptedStore;
let systemDark: boolean;
let changeListeners: Set<() => void>;

beforeEach(() => {
  fake = setUpPageTest();
  stores = scriptStoreService(fake);
  systemDark = false;
  changeListeners = new Set();
  window.matchMedia = ((query: string) => ({
    get matches() {
      return systemDark;
    },
    media: query,
    addEventListener: (_: string, fn: () => void) => changeListeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => changeListeners.delete(fn),
  })) as unknown as typeof window.matchMedia;
  document.documentElement.className = "";
});

afterEach(cleanup);

const root = () => document.documentElement;

describe("ThemeStore", () => {
  it("reads system when nothing is stored", async () => {
    expect(await ThemeStore.getInstance().getTheme()).toBe("system");
  });

  it.each([["dark "], [" light"], [{ theme: "dark" }], [3], [null], ["Dark"]])(
    "reads a stored theme %j as system, names it, and the page still themes itself",
    async (value) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      stores.files.set("theme.json", { theme: value });
      expect(await ThemeStore.getInstance().getTheme()).toBe("system");
      expect(warn).toHaveBeenCalledWith(expect.stringContaining(`The theme is stored as ${JSON.stringify(value)}`));
      renderWithClient(<ThemeProvider>page</ThemeProvider>);
      await waitFor(() => expect(root().className).toBe("light"));
      expect(stores.files.get("theme.json")!.theme).toEqual(value);
      warn.mockRestore();
    },
  );

  it("stores, saves and tells every window", async () => {
    await ThemeStore.getInstance().setTheme("dark");
    expect(stores.files.get("theme.json")).toEqual({ theme: "dark" });
    expect(stores.saves.get("theme.json")).toBe(1);
    expect(fake.callsOf("plugin:event|emit")).toEqual([{ event: "theme-changed", payload: { theme: "dark" } }]);
  });

  it("does not fail when the event cannot be sent", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.on("plugin:event|emit", () => {
      throw "no windows";
    });
    await ThemeStore.getInstance().setTheme("light");
    expect(log).toHaveBeenCalledWith("Failed to emit theme change event:", "no windows");
  });
});

describe("ThemeProvider", () => {
  function Picker() {
    const { theme } = useTheme();
    return <span data-testid="theme">{theme}</span>;
  }

  it("applies the stored theme and follows another window's choice", async () => {
    stores.files.set("theme.json", { theme: "dark" });
    const view = renderWithClient(
      <ThemeProvider>
        <Picker />
      </ThemeProvider>,
    );
    await waitFor(() => expect(root().className).toBe("dark"));
    expect(root().getAttribute("data-theme")).toBe("dark");
    await waitFor(() => expect(fake.callsOf("plugin:event|listen").length).toBeGreaterThan(0));
    act(() => fake.emit("theme-changed", { theme: "light" }));
    await waitFor(() => expect(root().className).toBe("light"));
    act(() => fake.emit("theme-changed", { theme: "" }));
    expect(view.getByTestId("theme").textContent).toBe("light");
  });

  it("follows the desktop's colour scheme live while the theme is system", async () => {
    renderWithClient(
      <ThemeProvider>
        <Picker />
      </ThemeProvider>,
    );
    await waitFor(() => expect(root().className).toBe("light"));
    await waitFor(() => expect(changeListeners.size).toBe(1));
    systemDark = true;
    act(() => changeListeners.forEach((fn) => fn()));
    expect(root().className).toBe("dark");
  });

  // A hidden window's page: the media query already answers the new scheme, its change event
  // waits for the window to be shown.
  it("takes the desktop's scheme when the native side tells of a change, also without a change event", async () => {
    renderWithClient(
      <ThemeProvider>
        <Picker />
      </ThemeProvider>,
    );
    await waitFor(() => expect(root().className).toBe("light"));
    await waitFor(() => expect(fake.callsOf("plugin:event|listen")).toContainEqual(expect.objectContaining({ event: "mq://color-scheme-changed" })));
    systemDark = true;
    act(() => fake.emit("mq://color-scheme-changed", null));
    expect(root().className).toBe("dark");

    // A theme of its own is kept whatever the desktop says.
    act(() => fake.emit("theme-changed", { theme: "light" }));
    await waitFor(() => expect(root().className).toBe("light"));
    act(() => fake.emit("mq://color-scheme-changed", null));
    expect(root().className).toBe("light");
  });
});
