import type { KeyboardEvent, MouseEvent, ReactNode } from "react";
import type { StoredPrompt } from "../../shared/promptSchema";
import { cn } from "../../shared/ui/cn";
import { Tooltip } from "../../shared/ui/Tooltip";
import { formatShortcutForDisplay } from "../shortcut/accelerator";
import { ArrowDownIcon, ArrowUpIcon, TrashIcon } from "../ui/icons";
import { formatRelativeTime } from "./relativeTime";

interface PromptCardProps {
  prompt: StoredPrompt;
  // The native side could not register the prompt's shortcut.
  shortcutNotRegistered?: boolean;
  onClick?: (prompt: StoredPrompt) => void;
  onDelete?: (prompt: StoredPrompt) => void;
  onMoveUp?: () => void;
  onMoveDown?: () => void;
  disableMoveUp?: boolean;
  disableMoveDown?: boolean;
}

function CardAction({ label, onClick, disabled, className, children }: { label: string; onClick?: () => void; disabled?: boolean; className?: string; children: ReactNode }) {
  const act = (event: MouseEvent<HTMLButtonElement>) => {
    // The card itself opens the editor; its buttons must not.
    event.stopPropagation();
    // A double click is one action. Its second click can land on another card's button, since
    // the first one may have moved or removed this card.
    if (event.detail > 1) return;
    onClick?.();
  };
  return (
    <Tooltip content={label}>
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        onClick={act}
        onKeyDown={(e) => e.stopPropagation()}
        className={cn(
          "flex size-7 cursor-pointer items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-accent hover:text-accent-foreground disabled:pointer-events-none disabled:opacity-40",
          className,
        )}
      >
        {children}
      </button>
    </Tooltip>
  );
}

export function PromptCard({ prompt, shortcutNotRegistered = false, onClick, onDelete, onMoveUp, onMoveDown, disableMoveUp = false, disableMoveDown = false }: PromptCardProps) {
  const now = new Date();
  const clickable = Boolean(onClick);
  const open = () => onClick?.(prompt);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      open();
    }
  };
  return (
    <div
      role={clickable ? "button" : undefined}
      tabIndex={clickable ? 0 : undefined}
      onClick={clickable ? open : undefined}
      onKeyDown={clickable ? onKeyDown : undefined}
      className={cn(
        "relative w-full max-w-xl rounded-xl border border-border bg-card p-4 text-card-foreground shadow-sm transition-colors",
        clickable && "cursor-pointer hover:border-primary/50",
      )}
    >
      <div className="absolute top-3 right-3 flex items-center gap-1">
        <CardAction label="Move up" onClick={onMoveUp} disabled={disableMoveUp}>
          <ArrowUpIcon />
        </CardAction>
        <CardAction label="Move down" onClick={onMoveDown} disabled={disableMoveDown}>
          <ArrowDownIcon />
        </CardAction>
        <CardAction label="Delete" onClick={() => onDelete?.(prompt)} className="hover:text-destructive">
          <TrashIcon />
        </CardAction>
      </div>
      <div className="flex items-baseline gap-2 pr-24">
        <span className="font-mono text-xs text-muted-foreground">#{prompt.order + 1}</span>
        <span className="truncate font-semibold">{prompt.name}</span>
      </div>
      <p className="mt-1 truncate text-sm text-muted-foreground">{prompt.prompt}</p>
      <p className="mt-2 text-xs text-muted-foreground">
        Created {formatRelativeTime(prompt.createdAt, now)}{" "}
        {prompt.updatedAt !== prompt.createdAt ? `• Last updated ${formatRelativeTime(prompt.updatedAt, now)}` : null}
        {prompt.shortcut ? (
          <>
            {" "}
            •{" "}
            {/* A hand-written shortcut can be any length; the card keeps its one line. */}
            <kbd className="inline-block max-w-[16rem] truncate align-middle rounded border border-border bg-muted px-1.5 py-0.5 font-mono text-[11px]">
              {formatShortcutForDisplay(prompt.shortcut)}
            </kbd>
            {shortcutNotRegistered ? (
              <>
                {" "}
                <span className="font-medium whitespace-nowrap text-destructive">shortcut not registered</span>
              </>
            ) : null}
          </>
        ) : null}
      </p>
    </div>
  );
}
