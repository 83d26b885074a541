import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { emit, listen } from "../platform/event";
import type { Store } from "../platform/store";
import { nameDroppedValue } from "./droppedValue";
import { queryKeys } from "./queryClient";
import { openStoreOnce } from "./storeOpening";

const THEMES = ["system", "light", "dark"] as const;
export type Theme = (typeof THEMES)[number];

export function isTheme(value: unknown): value is Theme {
  return THEMES.includes(value as Theme);
}

const THEME_CHANGED_EVENT = "theme-changed" as const;
const THEME_FILE = "theme.json";

export class ThemeStore {
  private static instance: ThemeStore | null = null;
  store: Store | null = null;
  initPromise: Promise<Store> | null = null;

  static getInstance(): ThemeStore {
    return (ThemeStore.instance ??= new ThemeStore());
  }

  getStore(): Promise<Store> {
    return openStoreOnce(this, THEME_FILE, { theme: "system" });
  }

  async getTheme(): Promise<Theme> {
    const store = await this.getStore();
    const stored = await store.get<unknown>("theme");
    if (stored === undefined || isTheme(stored)) return stored ?? "system";
    nameDroppedValue("The theme", stored, THEMES.map((t) => `"${t}"`).join(", "), "system");
    return "system";
  }

  // Stores the theme and tells every window about it.
  async setTheme(theme: Theme): Promise<void> {
    const store = await this.getStore();
    await store.set("theme", theme);
    await store.save();
    try {
      await emit(THEME_CHANGED_EVENT, { theme });
    } catch (error) {
      console.error("Failed to emit theme change event:", error);
    }
  }
}

export function useTheme() {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: queryKeys.theme,
    queryFn: () => ThemeStore.getInstance().getTheme(),
  });
  const setTheme = useMutation({
    mutationFn: (theme: Theme) => ThemeStore.getInstance().setTheme(theme),
    onSuccess: (_data, theme) => queryClient.setQueryData(queryKeys.theme, theme),
  });

  // Follows a theme chosen in another window.
  useEffect(() => {
    let stopped = false;
    let unlisten: (() => void) | null = null;
    listen(THEME_CHANGED_EVENT, ({ payload }) => {
      if (!stopped && isTheme(payload.theme)) queryClient.setQueryData(queryKeys.theme, payload.theme);
    }).then(
      (fn) => {
        if (stopped) fn();
        else unlisten = fn;
      },
      (error) => console.error("Failed to listen for theme changes:", error),
    );
    return () => {
      stopped = true;
      try {
        unlisten?.();
      } catch (error) {
        console.error("Failed to stop listening for theme changes:", error);
      }
    };
  }, [queryClient]);

  return {
    theme: query.data ?? "system",
    isLoading: query.isLoading,
    isError: query.isError,
    error: query.error,
    setTheme,
    refetch: query.refetch,
  };
}
