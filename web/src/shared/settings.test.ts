import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { SETTINGS_DEFAULTS, SettingsStore, type SettingKey } from "./settings";
import { setUpPageTest } from "./testing";
import { scriptStoreService } from "../ipc/scriptedNative";

let fake: FakeBridge;

beforeEach(() => {
  fake = setUpPageTest();
});

describe("SettingsStore", () => {
  it("gives the defaults on first start and writes nothing", async () => {
    const stores = scriptStoreService(fake);
    expect(await SettingsStore.getInstance().getSettings()).toEqual(SETTINGS_DEFAULTS);
    expect(fake.callsOf("plugin:store|set")).toEqual([]);
    expect(stores.saves.size).toBe(0);
  });

  it("takes the known stored keys and ignores others", async () => {
    scriptStoreService(fake, { "settings.json": { SHOW_DIFF: false, extra: 1 } });
    expect(await SettingsStore.getInstance().getSettings()).toEqual({
      SHOW_DIFF: false,
      OPENAI_STREAMING_ENABLED: true,
      BETA_CHANNEL_ENABLED: false,
    });
  });

  it.each([
    ["OPENAI_STREAMING_ENABLED", "false"],
    ["OPENAI_STREAMING_ENABLED", 0],
    ["SHOW_DIFF", { on: false }],
    ["BETA_CHANNEL_ENABLED", "yes"],
    ["BETA_CHANNEL_ENABLED", null],
  ] as const)("reads %s stored as %j as its default, names it and writes nothing", async (key, value) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const stores = scriptStoreService(fake, { "settings.json": { [key]: value } });
    expect(await SettingsStore.getInstance().getSettings()).toEqual(SETTINGS_DEFAULTS);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining(`The setting ${key} is stored as ${JSON.stringify(value)}`));
    expect(stores.files.get("settings.json")![key]).toEqual(value);
    expect(stores.saves.size).toBe(0);
  });

  it("refuses an unknown key before writing", async () => {
    const stores = scriptStoreService(fake);
    await expect(SettingsStore.getInstance().updateSetting("THEME" as SettingKey, true)).rejects.toThrow("Invalid setting key: THEME");
    expect(fake.callsOf("plugin:store|set")).toEqual([]);
    expect(stores.saves.size).toBe(0);
  });

  it("stores and saves a known key", async () => {
    const stores = scriptStoreService(fake);
    await SettingsStore.getInstance().updateSetting("OPENAI_STREAMING_ENABLED", false);
    expect(stores.files.get("settings.json")?.OPENAI_STREAMING_ENABLED).toBe(false);
    expect(stores.saves.get("settings.json")).toBe(1);
  });

  it("shares one opening between concurrent callers and keeps a failed one", async () => {
    let loads = 0;
    fake.on("plugin:store|load", async () => {
      loads++;
      throw "disk on fire";
    });
    const store = SettingsStore.getInstance();
    const results = await Promise.allSettled([store.getSettings(), store.getSettings()]);
    expect(results.map((r) => r.status)).toEqual(["rejected", "rejected"]);
    await expect(store.getSettings()).rejects.toBe("disk on fire");
    expect(loads).toBe(1);
  });
});
