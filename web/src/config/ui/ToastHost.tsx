// The page's toast container. It follows the desktop's colour scheme, not the page's theme.
import type { CSSProperties } from "react";
import { Toaster } from "sonner";
// The library's own style element is refused by the pages' content policy; its style sheet
// comes with ours instead.
import "sonner/dist/styles.css";

const palette = {
  "--normal-bg": "var(--popover)",
  "--normal-text": "var(--popover-foreground)",
  "--normal-border": "var(--border)",
} as CSSProperties;

export function ToastHost() {
  return <Toaster theme="system" style={palette} />;
}
