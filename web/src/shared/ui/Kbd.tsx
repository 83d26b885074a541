import type { ReactNode } from "react";

// One key cap.
function Kbd({ children }: { children: ReactNode }) {
  return (
    <kbd className="pointer-events-none inline-flex h-5 min-w-5 items-center justify-center rounded border border-border bg-muted px-1 font-sans text-[11px] font-medium text-muted-foreground">
      {children}
    </kbd>
  );
}

// Key caps followed by a text, as tooltips show them.
export function KeyHint({ keys, text }: { keys: string[]; text: string }) {
  return (
    <span className="inline-flex items-center gap-1">
      {keys.map((key, i) => (
        <Kbd key={i}>{key}</Kbd>
      ))}
      <span>{text}</span>
    </span>
  );
}

// The command key as the platform names it.
export function commandKeyLabel(): string {
  return typeof navigator !== "undefined" && navigator.platform.includes("Mac") ? "⌘" : "Ctrl";
}
