// Deletes the user's prompts, the universal shortcut, the service key, and resets the settings,
// the theme and launch at login. Every step runs even when an earlier one failed; the whole fails when any did.
import { disable as disableLaunchAtLogin } from "../../platform/autostart";
import { getApiKey, removeApiKey } from "../../shared/apiKey";
import { GlobalShortcutStore } from "../../shared/globalShortcut";
import { PromptStore } from "../../shared/promptStore";
import { SETTINGS_DEFAULTS, SettingsStore, type SettingKey } from "../../shared/settings";
import { ThemeStore } from "../../shared/theme";

class ClearAppDataError extends Error {
  constructor(readonly failedSteps: string[]) {
    super(`Could not clear: ${failedSteps.join(", ")}`);
    this.name = "ClearAppDataError";
  }
}

async function removeStoredKey(provider: string): Promise<void> {
  try {
    await removeApiKey(provider);
  } catch (error) {
    // Removing fails when there is no key; a key that is not there is as good as removed.
    if ((await getApiKey(provider)) !== null) throw error;
  }
}

export async function clearAllAppData(): Promise<void> {
  const failed: string[] = [];
  try {
    const prompts = PromptStore.getInstance();
    for (const prompt of await prompts.getAllPrompts()) {
      try {
        await prompts.deletePrompt(prompt.id);
      } catch (error) {
        console.error(`Failed to delete prompt ${prompt.id}:`, error);
        failed.push(`prompt ${prompt.id}`);
      }
    }

    try {
      await GlobalShortcutStore.getInstance().setShortcut(null);
    } catch (error) {
      console.error("Failed to clear global shortcut:", error);
      failed.push("global shortcut");
    }

    try {
      await removeStoredKey("openai");
    } catch (error) {
      console.error("Failed to delete API key:", error);
      failed.push("API key");
    }

    try {
      const settings = SettingsStore.getInstance();
      for (const key of Object.keys(SETTINGS_DEFAULTS) as SettingKey[]) {
        await settings.updateSetting(key, SETTINGS_DEFAULTS[key]);
      }
    } catch (error) {
      console.error("Failed to reset settings:", error);
      failed.push("settings");
    }

    try {
      // Tells the other window too, so it leaves a light or dark theme at once.
      await ThemeStore.getInstance().setTheme("system");
    } catch (error) {
      console.error("Failed to reset theme:", error);
      failed.push("theme");
    }

    try {
      await disableLaunchAtLogin();
    } catch (error) {
      console.error("Failed to turn off launch at login:", error);
      failed.push("launch at login");
    }
  } catch (error) {
    console.error("Error clearing app data:", error);
    throw error;
  }
  if (failed.length > 0) {
    const error = new ClearAppDataError(failed);
    console.error("Error clearing app data:", error);
    throw error;
  }
  console.log("All app data cleared successfully");
}
