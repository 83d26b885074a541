import { useLayoutEffect, useMemo, useRef, type ReactNode } from "react";
import { Button } from "../shared/ui/Button";
import { XIcon } from "../shared/ui/icons";
import { KeyHint } from "../shared/ui/Kbd";
import { Spinner } from "../shared/ui/Spinner";
import { Switch } from "../shared/ui/Switch";
import { Tooltip } from "../shared/ui/Tooltip";
import { DRAG_AREA, NO_DRAG } from "./dragArea";
import { EMPTY_ANSWER, failureText } from "./resultLabels";
import { AppendingText } from "./AppendingText";
import { textOf, type GrowingText } from "./useStreamBuffer";
import { WordDiffView } from "./WordDiffView";

interface PromptResultViewProps {
  promptTitle: string;
  statusLabel: string;
  statsLabel?: string;
  isLoading: boolean;
  isStreaming: boolean;
  isGenerating: boolean;
  error: unknown;
  fallbackNotice: string | null;
  // The run ended with an empty answer.
  emptyAnswer: boolean;
  displayText: GrowingText;
  showDiff: boolean;
  lastRunInput: string;
  onRegenerate: () => void;
  onPasteAndClose: () => void;
  onCopyAndClose: () => void;
  onClose: () => void;
  onToggleShowDiff: (on: boolean) => void;
}

function Body(props: PromptResultViewProps): ReactNode {
  const { isGenerating, isStreaming, displayText, error } = props;
  if (isGenerating && !isStreaming) {
    return (
      <div className="flex flex-col items-center justify-center gap-2 py-10 text-sm text-muted-foreground">
        <Spinner />
        <span>Generating response…</span>
      </div>
    );
  }
  if (displayText.length > 0) {
    const diff = props.showDiff && !isStreaming && !isGenerating;
    return (
      <div className="flex flex-col gap-3">
        {props.fallbackNotice && (
          <div className="rounded-md border border-amber-300 bg-amber-50 px-3 py-2 text-xs text-amber-800 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-300">
            {props.fallbackNotice}
          </div>
        )}
        <div className="flex items-center gap-2">
          <Switch id="show-diff-toggle" checked={props.showDiff} onCheckedChange={props.onToggleShowDiff} />
          <label htmlFor="show-diff-toggle" className="text-xs text-muted-foreground">
            Show diff
          </label>
        </div>
        <div data-testid="answer" className="selectable whitespace-pre-wrap break-words text-sm leading-relaxed">
          {diff ? <AnswerDiff oldText={props.lastRunInput} newText={displayText} /> : <AppendingText text={displayText} />}
        </div>
      </div>
    );
  }
  if (error != null) return <FailureBox failure={error} />;
  if (props.emptyAnswer) return <p role="status" className="py-10 text-center text-sm text-muted-foreground">{EMPTY_ANSWER}</p>;
  return null;
}

function AnswerDiff({ oldText, newText }: { oldText: string; newText: GrowingText }) {
  const joined = useMemo(() => textOf(newText), [newText]);
  return <WordDiffView oldText={oldText} newText={joined} />;
}

export function FailureBox({ failure }: { failure: unknown }) {
  return (
    <div className="mx-auto flex max-w-sm flex-col items-center gap-1 rounded-md border border-destructive bg-destructive/10 px-4 py-3 text-center">
      <span className="text-sm font-semibold">Something went wrong</span>
      <span className="text-xs">{failureText(failure)}</span>
    </div>
  );
}

// How near the end a view counts as showing the newest line.
const AT_END_SLACK_PX = 8;

// Keeps a streamed answer's newest line in view while the user has not scrolled away from it.
function useFollowNewestLine(text: GrowingText, streaming: boolean) {
  const scroller = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const streamedBefore = useRef(false);
  const onScroll = () => {
    const view = scroller.current;
    if (view) following.current = view.scrollTop + view.clientHeight >= view.scrollHeight - AT_END_SLACK_PX;
  };
  useLayoutEffect(() => {
    const view = scroller.current;
    if (!view) return;
    if (text.length === 0) following.current = true;
    // The drawing that ends a stream may bring its last pieces too.
    else if ((streaming || streamedBefore.current) && following.current) view.scrollTop = view.scrollHeight;
    streamedBefore.current = streaming;
  }, [text, streaming]);
  return { scroller, onScroll };
}

export function PromptResultView(props: PromptResultViewProps) {
  const hasText = props.displayText.length > 0;
  const { scroller, onScroll } = useFollowNewestLine(props.displayText, props.isStreaming);
  // The view holds the focus (it is the one thing that scrolls here), so that Page Up, Page Down
  // and the arrow keys scroll it wherever the pointer is.
  useLayoutEffect(() => {
    if (!scroller.current?.contains(document.activeElement)) scroller.current?.focus({ preventScroll: true });
  }, [scroller]);
  return (
    <div ref={scroller} tabIndex={-1} onScroll={onScroll} className="flex h-full flex-col overflow-y-auto bg-card outline-none">
      <header {...DRAG_AREA} className="sticky top-0 z-10 flex items-start justify-between gap-4 border-b border-border bg-card px-8 pt-5 pb-4">
        <div className="flex min-w-0 flex-col">
          <h1 className="truncate text-sm font-semibold">{props.promptTitle}</h1>
          <p className="text-xs text-muted-foreground">
            <span data-testid="status">{props.statusLabel}</span>
            {props.statsLabel && (
              <>
                <span> • </span>
                <span>{props.statsLabel}</span>
              </>
            )}
          </p>
        </div>
        <div {...NO_DRAG} className="flex items-center gap-2">
          <Tooltip content={<KeyHint keys={["R"]} text="to regenerate" />}>
            <Button variant="ghost" size="sm" disabled={props.isLoading} onClick={props.onRegenerate}>
              Regenerate
            </Button>
          </Tooltip>
          <Tooltip content={<KeyHint keys={["Shift", "+", "Enter"]} text="to paste & close" />}>
            <Button variant="outline" size="sm" disabled={!hasText} onClick={props.onPasteAndClose}>
              Paste &amp; close
            </Button>
          </Tooltip>
          <Tooltip content={<KeyHint keys={["Enter"]} text="to copy & close" />}>
            <Button variant="secondary" size="sm" disabled={!hasText} onClick={props.onCopyAndClose}>
              Copy &amp; close
            </Button>
          </Tooltip>
          <Tooltip content={<KeyHint keys={["ESC"]} text="to close" />}>
            <Button variant="ghost" size="icon" className="size-8" aria-label="Close" onClick={props.onClose}>
              <XIcon />
            </Button>
          </Tooltip>
        </div>
      </header>
      <main className="px-8 pt-4 pb-5">
        <Body {...props} />
      </main>
    </div>
  );
}
