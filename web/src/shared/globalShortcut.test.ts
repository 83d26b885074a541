import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { GlobalShortcutStore } from "./globalShortcut";
import { setUpPageTest } from "./testing";
import { scriptStoreService, type ScriptedStore } from "../ipc/scriptedNative";

let fake: FakeBridge;
let stores: ScriptedStore;

beforeEach(() => {
  fake = setUpPageTest();
  stores = scriptStoreService(fake);
  fake.on("register_global_shortcut_command", () => null).on("unregister_global_shortcut_command", () => null);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const commands = () => fake.calls.filter((c) => !c.cmd.startsWith("plugin:")).map((c) => c.cmd);

describe("GlobalShortcutStore", () => {
  it.each([
    ["stored text", { shortcut: "Alt+K" }, "Alt+K"],
    ["blank text", { shortcut: "   " }, null],
    ["no file", {}, null],
  ])("reads %s", async (_name, content, expected) => {
    stores.files.set("global-shortcut.json", content);
    expect(await GlobalShortcutStore.getInstance().getShortcut()).toBe(expected);
  });

  it("registers a new shortcut once and stores it again when repeated", async () => {
    const store = GlobalShortcutStore.getInstance();
    await store.setShortcut("CommandOrControl+Shift+Space");
    await store.setShortcut("CommandOrControl+Shift+Space");
    expect(fake.callsOf("register_global_shortcut_command")).toEqual([{ shortcut: "CommandOrControl+Shift+Space" }]);
    expect(stores.saves.get("global-shortcut.json")).toBe(2);
    expect(stores.files.get("global-shortcut.json")?.shortcut).toBe("CommandOrControl+Shift+Space");
  });

  // The native side registered the stored shortcut at start-up: a fresh page must still let it go.
  it.each([
    ["null", null],
    ["an empty text", ""],
    ["a blank text", "  "],
  ])("clearing with %s unregisters the shortcut this page did not register", async (_name, value) => {
    stores.files.set("global-shortcut.json", { shortcut: "Alt+K" });
    await GlobalShortcutStore.getInstance().setShortcut(value);
    expect(commands()).toEqual(["unregister_global_shortcut_command"]);
    expect(stores.files.get("global-shortcut.json")).toEqual({});
  });

  it("clears the stored value even when the native side refuses to unregister", async () => {
    stores.files.set("global-shortcut.json", { shortcut: "Alt+K" });
    fake.on("unregister_global_shortcut_command", () => {
      throw "alt+KeyK is not registered";
    });
    await GlobalShortcutStore.getInstance().setShortcut(null);
    expect(stores.files.get("global-shortcut.json")).toEqual({});
    expect(console.error).toHaveBeenCalledWith("Failed to unregister global shortcut:", "alt+KeyK is not registered");
  });

  it("unregisters what it registered itself", async () => {
    const store = GlobalShortcutStore.getInstance();
    await store.setShortcut("Alt+K");
    await store.setShortcut("");
    expect(commands()).toEqual(["register_global_shortcut_command", "unregister_global_shortcut_command"]);
    expect(store.registeredShortcut).toBeNull();
  });

  it("keeps the stored value when registering fails", async () => {
    stores.files.set("global-shortcut.json", { shortcut: "Alt+K" });
    fake.on("register_global_shortcut_command", () => {
      throw "Shortcut already in use";
    });
    await expect(GlobalShortcutStore.getInstance().setShortcut("Alt+J")).rejects.toBe("Shortcut already in use");
    expect(stores.files.get("global-shortcut.json")?.shortcut).toBe("Alt+K");
    expect(console.error).toHaveBeenCalledWith("Failed to register global shortcut:", "Shortcut already in use");
  });
});
