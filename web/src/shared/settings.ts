import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import type { Store } from "../platform/store";
import { nameDroppedValue } from "./droppedValue";
import { queryKeys } from "./queryClient";
import { openStoreOnce } from "./storeOpening";

interface UiSettings {
  SHOW_DIFF: boolean;
  OPENAI_STREAMING_ENABLED: boolean;
  BETA_CHANNEL_ENABLED: boolean;
}

export type SettingKey = keyof UiSettings;

export const SETTINGS_DEFAULTS: Readonly<UiSettings> = Object.freeze({
  SHOW_DIFF: true,
  OPENAI_STREAMING_ENABLED: true,
  BETA_CHANNEL_ENABLED: false,
});

const SETTINGS_FILE = "settings.json";

function isSettingKey(key: string): key is SettingKey {
  return Object.prototype.hasOwnProperty.call(SETTINGS_DEFAULTS, key);
}

// Whether the prompt page streams its next run, read from the shared store at that moment: the
// settings page may have switched it since this page's cache was filled.
export async function readStreamingEnabled(): Promise<boolean> {
  try {
    const settings = await SettingsStore.getInstance().getSettings();
    return settings.OPENAI_STREAMING_ENABLED !== false;
  } catch (error) {
    console.error("Failed to read settings:", error);
    return SETTINGS_DEFAULTS.OPENAI_STREAMING_ENABLED;
  }
}

export class SettingsStore {
  private static instance: SettingsStore | null = null;
  store: Store | null = null;
  initPromise: Promise<Store> | null = null;

  static getInstance(): SettingsStore {
    return (SettingsStore.instance ??= new SettingsStore());
  }

  getStore(): Promise<Store> {
    return openStoreOnce(this, SETTINGS_FILE, { ...SETTINGS_DEFAULTS });
  }

  // The defaults overlaid with the stored values of the known keys; other keys are ignored, and
  // so is a value that is not true or false.
  async getSettings(): Promise<UiSettings> {
    const store = await this.getStore();
    const settings: UiSettings = { ...SETTINGS_DEFAULTS };
    for (const [key, value] of await store.entries()) {
      if (!isSettingKey(key)) continue;
      if (typeof value === "boolean") settings[key] = value;
      else nameDroppedValue(`The setting ${key}`, value, "true or false", SETTINGS_DEFAULTS[key]);
    }
    return settings;
  }

  async updateSetting<K extends SettingKey>(key: K, value: UiSettings[K]): Promise<void> {
    const store = await this.getStore();
    if (!isSettingKey(key)) throw new Error(`Invalid setting key: ${key}`);
    await store.set(key, value);
    await store.save();
  }

  async save(): Promise<void> {
    const store = await this.getStore();
    await store.save();
  }
}

interface SettingUpdate<K extends SettingKey = SettingKey> {
  key: K;
  value: UiSettings[K];
}

export function useSettings() {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: queryKeys.settings,
    queryFn: () => SettingsStore.getInstance().getSettings(),
  });
  const updateSetting = useMutation({
    mutationFn: ({ key, value }: SettingUpdate) => SettingsStore.getInstance().updateSetting(key, value),
    onSuccess: (_data, { key, value }) => {
      queryClient.setQueryData<UiSettings>(queryKeys.settings, (old) => ({ ...(old ?? SETTINGS_DEFAULTS), [key]: value }));
    },
  });
  return {
    settings: query.data ?? SETTINGS_DEFAULTS,
    isLoading: query.isLoading,
    isError: query.isError,
    error: query.error,
    updateSetting,
    refetch: query.refetch,
  };
}
