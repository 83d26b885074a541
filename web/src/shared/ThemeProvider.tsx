import { useEffect, type ReactNode } from "react";
import { listen } from "../platform/event";
import { useTheme, type Theme } from "./theme";

const DARK_QUERY = "(prefers-color-scheme: dark)";
// The native side tells each page when the desktop's colour scheme changed: a hidden window's
// page hears the media query's change only once it is shown, after its first frame.
const SCHEME_CHANGED_EVENT = "mq://color-scheme-changed" as const;

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

function resolveTheme(theme: Theme | string): string {
  if (theme === "system") return systemPrefersDark() ? "dark" : "light";
  return theme;
}

function applyTheme(theme: Theme | string): void {
  const resolved = resolveTheme(theme);
  const root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(resolved);
  root.setAttribute("data-theme", resolved);
}

// Puts the stored theme on the root element; "system" follows the desktop's colour scheme live.
export function ThemeProvider({ children }: { children: ReactNode }) {
  const { theme } = useTheme();

  useEffect(() => {
    applyTheme(theme);
    if (theme !== "system" || typeof window.matchMedia !== "function") return;
    const media = window.matchMedia(DARK_QUERY);
    const follow = () => applyTheme("system");
    media.addEventListener("change", follow);
    const told = listen(SCHEME_CHANGED_EVENT, follow);
    told.catch((error) => console.error("Failed to listen for colour scheme changes:", error));
    return () => {
      media.removeEventListener("change", follow);
      told.then(
        (stop) => stop(),
        () => {},
      );
    };
  }, [theme]);

  return <>{children}</>;
}
