import { useEffect, type RefObject } from "react";
import { command } from "../ipc/commands";
import { ModelSelector } from "../shared/ModelSelector";
import type { Model } from "../shared/models";
import type { StoredPrompt } from "../shared/promptSchema";
import { Button } from "../shared/ui/Button";
import { DRAG_AREA, NO_DRAG } from "./dragArea";
import { FailureBox } from "./PromptResultView";
import { PromptSelector } from "./PromptSelector";

interface PromptInputViewProps {
  manualInput: string;
  setManualInput: (text: string) => void;
  selectedPromptId: string | null;
  setSelectedPromptId: (id: string | null) => void;
  prompts: readonly StoredPrompt[];
  selectedModelName: string;
  setSelectedModel: (model: Model) => void;
  onRun: () => void;
  textareaRef: RefObject<HTMLTextAreaElement | null>;
  // The failure of the run that gave its text back to the text box, if any.
  failure?: unknown;
  // Why the input is empty, when the clipboard was not used.
  notice?: string | null;
}

export async function restorePreviousFocus(): Promise<void> {
  await command("restore_previous_focus");
}

export function PromptInputView(props: PromptInputViewProps) {
  const { manualInput, setManualInput, textareaRef } = props;

  // The caret goes after the captured text, where the user goes on typing.
  useEffect(() => {
    const textarea = textareaRef.current;
    if (!textarea) return;
    textarea.focus();
    textarea.setSelectionRange(textarea.value.length, textarea.value.length);
  }, [textareaRef]);

  const focusText = () => textareaRef.current?.focus();

  return (
    <div className="flex h-full flex-col">
      <div {...DRAG_AREA} className="flex flex-1 flex-col gap-3 p-4">
        {props.failure != null && <FailureBox failure={props.failure} />}
        {props.notice && (
          <p role="status" className="text-xs text-muted-foreground">
            {props.notice}
          </p>
        )}
        <textarea
          {...NO_DRAG}
          ref={textareaRef}
          value={manualInput}
          onChange={(event) => setManualInput(event.target.value)}
          placeholder="Enter your text here..."
          className="min-h-[200px] w-full flex-1 resize-none rounded-md border border-input bg-transparent p-3 text-sm outline-none placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring"
        />
      </div>
      <div {...DRAG_AREA} className="flex items-center justify-between gap-2 border-t border-border bg-card px-4 py-3">
        <div {...NO_DRAG} className="flex items-center gap-2">
          <PromptSelector value={props.selectedPromptId} prompts={props.prompts} onChange={props.setSelectedPromptId} onAfterChange={focusText} />
          <ModelSelector
            value={props.selectedModelName}
            onChange={(model) => {
              if (model) props.setSelectedModel(model);
            }}
            onAfterChange={focusText}
          />
        </div>
        <Button {...NO_DRAG} size="sm" disabled={manualInput.trim() === ""} onClick={props.onRun}>
          Send
        </Button>
      </div>
    </div>
  );
}
