import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../ipc/fakeBridge";
import { SUPPORT_CONTACT } from "../links";
import { credential, scriptNative } from "../../ipc/scriptedNative";
import { renderPage, setUpConfigTest } from "../testing";
import { pageReload } from "./DangerZoneCard";
import { SettingsPage } from "./SettingsPage";

let fake: FakeBridge;
let reload: ReturnType<typeof vi.fn>;
beforeEach(() => {
  fake = setUpConfigTest();
  reload = vi.fn();
  pageReload.reload = reload as () => void;
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

type Seed = Parameters<typeof scriptNative>[1];

function showSettings(seed: Seed = {}) {
  const native = scriptNative(fake, { apiKey: "sk-stored", ...seed });
  renderPage(<SettingsPage />);
  return native;
}

const release = (version: string) => ({ rid: 3, currentVersion: "1.1.1", version, date: null, body: null, rawJson: {} });
const betaSwitch = () => screen.getByRole("switch", { name: "Toggle beta channel" }) as HTMLButtonElement;
const enabled = async (el: () => HTMLButtonElement) => waitFor(() => expect(el().disabled).toBe(false));

describe("SettingsPage update channel", () => {
  it("switches to beta and says so when the beta channel has nothing newer", async () => {
    const native = showSettings();
    await enabled(betaSwitch);
    fireEvent.click(betaSwitch());
    expect(await screen.findByText("Beta channel enabled. Checking for the latest beta release…")).toBeTruthy();
    expect(await screen.findByText("You're already on the latest beta version.")).toBeTruthy();
    expect(native.files.get("settings.json")!.BETA_CHANNEL_ENABLED).toBe(true);
    expect(betaSwitch().getAttribute("aria-checked")).toBe("true");
    expect(fake.callsOf("plugin:updater|check")).toEqual([{ headers: [["x-channel", "beta"]], allowDowngrades: true }]);
    expect(screen.getByText("⚠️ Beta releases may be unstable. Use at your own risk.")).toBeTruthy();
  });

  it("installs the other channel's release, older ones included, and restarts", async () => {
    const native = showSettings({ files: { "settings.json": { BETA_CHANNEL_ENABLED: true } } });
    native.state.release = release("1.0.0");
    fake.on("plugin:updater|download_and_install", ({ onEvent }) => {
      fake.send(onEvent, { event: "Started", data: { contentLength: 10 } });
      fake.send(onEvent, { event: "Finished" });
      return null;
    });
    fake.on("plugin:process|restart", () => null);
    await waitFor(() => expect(betaSwitch().getAttribute("aria-checked")).toBe("true"));
    await enabled(betaSwitch);
    fireEvent.click(betaSwitch());
    expect(await screen.findByText("Switched to stable channel. Checking for the latest stable release…")).toBeTruthy();
    expect(await screen.findByText("Installing 1.0.0 from the stable channel…")).toBeTruthy();
    expect(await screen.findByText("Channel synced. Restarting…")).toBeTruthy();
    expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(1);
    expect(console.log).toHaveBeenCalledWith("Channel switch update: started downloading 10 bytes");
    await waitFor(() => expect(fake.callsOf("plugin:process|restart")).toHaveLength(1));
    // The channel switch installs without opening the dialog.
    expect(screen.queryByText("Update Available")).toBeNull();
  });

  it("reports a failed channel install and a failed check as failures", async () => {
    const native = showSettings();
    native.state.release = release("1.3.0-beta.1");
    fake.on("plugin:updater|download_and_install", () => {
      throw "The signature verification failed";
    });
    await enabled(betaSwitch);
    fireEvent.click(betaSwitch());
    expect(await screen.findByText("Failed to install the channel update. You can try again via 'Check for Updates'.")).toBeTruthy();
    expect(screen.queryByText("Channel synced. Restarting…")).toBeNull();

    fake.on("plugin:updater|check", () => {
      throw "Could not fetch a valid release JSON from the remote";
    });
    await enabled(betaSwitch);
    fireEvent.click(betaSwitch());
    expect(await screen.findByText("Failed to check for the latest stable release. You can try again via 'Check for Updates'.")).toBeTruthy();
    expect(screen.queryByText("You're already on the latest stable version.")).toBeNull();
  });

  it("stops when the preference cannot be saved and keeps showing the stored value", async () => {
    showSettings();
    await enabled(betaSwitch);
    fake.on("plugin:store|set", () => {
      throw "store is read-only";
    });
    fireEvent.click(betaSwitch());
    expect(await screen.findByText("Failed to update channel preference. Please try again.", { selector: "[data-sonner-toast] *" })).toBeTruthy();
    expect(screen.getByText("Failed to update channel preference. Please try again.", { selector: "p" })).toBeTruthy();
    // The failure's own text shows under the streaming switch, as the save is one for the page.
    expect(screen.getByText("store is read-only")).toBeTruthy();
    expect(betaSwitch().getAttribute("aria-checked")).toBe("false");
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(0);
  });
});

describe("SettingsPage shortcut, key and switches", () => {
  it("keeps the old universal shortcut when the native side refuses a new one, and clears it", async () => {
    const native = showSettings({ files: { "global-shortcut.json": { shortcut: "CommandOrControl+Shift+Space" } } });
    const field = () => screen.getByLabelText("Universal Prompt Window Shortcut") as HTMLInputElement;
    await waitFor(() => expect(field().value).toBe("Ctrl + Shift + Space"));
    fake.on("register_global_shortcut_command", () => {
      throw "Failed to register shortcut: already registered";
    });
    fireEvent.click(field());
    fireEvent.keyDown(document, { code: "AltLeft" });
    fireEvent.keyDown(document, { code: "KeyJ" });
    expect(field().value).toBe("Alt + J");
    fireEvent.blur(field());
    expect(await screen.findByText("Failed to update shortcut. Please try again.")).toBeTruthy();
    expect(fake.callsOf("register_global_shortcut_command")).toEqual([{ shortcut: "Alt+J" }]);
    expect(native.files.get("global-shortcut.json")!.shortcut).toBe("CommandOrControl+Shift+Space");
    expect(field().value).toBe("Ctrl + Shift + Space");

    fireEvent.click(screen.getByRole("button", { name: "Clear shortcut" }));
    await waitFor(() => expect("shortcut" in native.files.get("global-shortcut.json")!).toBe(false));
    await waitFor(() => expect(field().value).toBe(""));
    expect(field().placeholder).toBe("Click to set shortcut");
  });

  it("saves the key exactly as typed and disables saving only for an empty field", async () => {
    const native = showSettings();
    const keyField = screen.getByLabelText("OpenAI API Key") as HTMLInputElement;
    await waitFor(() => expect(keyField.value).toBe("sk-stored"));
    const save = screen.getByRole("button", { name: "Save API Key" }) as HTMLButtonElement;
    fireEvent.change(keyField, { target: { value: "" } });
    expect(save.disabled).toBe(true);
    fireEvent.change(keyField, { target: { value: "  " } });
    expect(save.disabled).toBe(false);
    fireEvent.change(keyField, { target: { value: " sk-new " } });
    fireEvent.click(save);
    expect(await screen.findByText("Successfully saved API Key")).toBeTruthy();
    expect(native.state.keys.get(credential("openai"))).toBe(" sk-new ");
  });

  it("reports a deletion with no stored key as a failure", async () => {
    showSettings({ apiKey: null });
    fireEvent.click(await screen.findByRole("button", { name: "Delete API Key" }));
    expect(await screen.findByText("Something went wrong trying to delete API Key.")).toBeTruthy();
  });

  it("saves the streaming switch and the theme, and toggles launch at login", async () => {
    const native = showSettings();
    const streaming = () => screen.getByRole("switch", { name: "Toggle OpenAI streaming responses" }) as HTMLButtonElement;
    await enabled(streaming);
    fireEvent.click(streaming());
    await waitFor(() => expect(native.files.get("settings.json")!.OPENAI_STREAMING_ENABLED).toBe(false));

    const system = screen.getByRole("button", { name: "System" }) as HTMLButtonElement;
    expect(system.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    await waitFor(() => expect(native.files.get("theme.json")!.theme).toBe("dark"));
    expect(fake.callsOf("plugin:event|emit")).toContainEqual({ event: "theme-changed", payload: { theme: "dark" } });
    await waitFor(() => expect((screen.getByRole("button", { name: "Dark" }) as HTMLButtonElement).disabled).toBe(true));

    const launch = () => screen.getByRole("switch", { name: "Launch at Login" }) as HTMLButtonElement;
    await enabled(launch);
    fireEvent.click(launch());
    await waitFor(() => expect(launch().getAttribute("aria-checked")).toBe("true"));
    expect(native.state.autostart).toBe(true);
    expect(fake.callsOf("plugin:autostart|is_enabled").length).toBeGreaterThanOrEqual(2);
  });

  // Another desktop's keys or a permission this one does not have would mislead.
  it("names this desktop's keys and no permission, whatever the permission check answers", async () => {
    fake.on("plugin:macos-permissions|check_accessibility_permission", () => false);
    showSettings();
    expect(await screen.findByText("Use a modifier combination like Ctrl+Shift+Space. Clear the field to disable the shortcut.")).toBeTruthy();
    await screen.findByText("Danger Zone");
    expect(document.body.textContent).not.toMatch(/Cmd|Command|⌘|[Pp]ermission/);
    expect(screen.queryByRole("button", { name: "Grant Permission" })).toBeNull();
  });

  it("writes to support through the mail program", async () => {
    showSettings();
    fireEvent.click(screen.getByRole("link", { name: `Email ${SUPPORT_CONTACT.email}` }));
    expect(fake.callsOf("plugin:opener|open_url")).toEqual([{ url: `mailto:${SUPPORT_CONTACT.email}` }]);
  });
});

describe("SettingsPage clearing all data", () => {
  const seeded = {
    "prompts.json": {
      prompts: [
        { id: "a", name: "A", prompt: "x", order: 0, shortcut: "CommandOrControl+1", createdAt: 1, updatedAt: 1 },
        { id: "b", name: "B", prompt: "y", order: 1, shortcut: null, createdAt: 1, updatedAt: 1 },
      ],
    },
    "global-shortcut.json": { shortcut: "Alt+Space" },
    "settings.json": { BETA_CHANNEL_ENABLED: true, OPENAI_STREAMING_ENABLED: false, SHOW_DIFF: false },
    "theme.json": { theme: "dark" },
  };

  async function confirmClearing() {
    fireEvent.click(screen.getByRole("button", { name: "Clear All Data" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Clear All App Data?")).toBeTruthy();
    await act(async () => {
      fireEvent.click(within(dialog).getByRole("button", { name: "Yes, Clear All Data" }));
    });
  }

  it("deletes prompts, shortcut and key, resets settings, theme and launch at login, then reloads", async () => {
    const native = showSettings({ files: seeded });
    native.state.autostart = true;
    await confirmClearing();
    expect(await screen.findByText("All app data cleared successfully")).toBeTruthy();
    expect(native.files.get("prompts.json")!.prompts).toEqual([]);
    expect(fake.callsOf("unregister_prompt_shortcut_command")).toEqual([{ promptId: "a" }]);
    // The universal shortcut was registered at start-up, not by this page: it must still go.
    expect(fake.callsOf("unregister_global_shortcut_command")).toHaveLength(1);
    expect("shortcut" in native.files.get("global-shortcut.json")!).toBe(false);
    expect(native.state.keys.has(credential("openai"))).toBe(false);
    expect(native.files.get("settings.json")).toEqual({ BETA_CHANNEL_ENABLED: false, OPENAI_STREAMING_ENABLED: true, SHOW_DIFF: true });
    expect(native.files.get("theme.json")!.theme).toBe("system");
    expect(fake.callsOf("plugin:event|emit")).toContainEqual({ event: "theme-changed", payload: { theme: "system" } });
    expect(native.state.autostart).toBe(false);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
  });

  it("succeeds with nothing to delete", async () => {
    showSettings({ apiKey: null });
    await confirmClearing();
    expect(await screen.findByText("All app data cleared successfully")).toBeTruthy();
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
  });

  it("runs every step but reports the failure when one fails, and does not reload", async () => {
    const native = showSettings({ files: seeded });
    native.state.autostart = true;
    fake.on("plugin:keyring|delete_password", () => {
      throw "The secret service is locked";
    });
    await confirmClearing();
    expect(await screen.findByText("Failed to clear app data")).toBeTruthy();
    expect(native.files.get("prompts.json")!.prompts).toEqual([]);
    expect(native.files.get("theme.json")!.theme).toBe("system");
    expect(native.state.autostart).toBe(false);
    expect(console.error).toHaveBeenCalledWith("Failed to delete API key:", "The secret service is locked");
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Yes, Clear All Data" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
