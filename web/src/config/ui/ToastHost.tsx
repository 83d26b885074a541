// The page's toast container. It follows the desktop's colour scheme, not the page's theme.
import type { CSSProperties } from "react";
import { Toaster } from "sonner";

const palette = {
  "--normal-bg": "var(--popover)",
  "--normal-text": "var(--popover-foreground)",
  "--normal-border": "var(--border)",
} as CSSProperties;

export function ToastHost() {
  return <Toaster theme="system" style={palette} />;
}
