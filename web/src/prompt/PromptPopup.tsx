import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { command } from "../ipc/commands";
import { writeText } from "../platform/clipboard";
import { hideWindow, onCloseRequested } from "../platform/window";
import { findModel, MODELS, type Model } from "../shared/models";
import { usePrompts } from "../shared/promptHooks";
import { PROMPT_DEFAULTS, type StoredPrompt } from "../shared/promptSchema";
import { readStreamingEnabled } from "../shared/settings";
import { inputModeAction, isTextField, resultModeAction } from "./keyboard";
import { PromptInputView, restorePreviousFocus } from "./PromptInputView";
import { PromptResultView } from "./PromptResultView";
import { EMPTY_ANSWER, statsLabel, statusLabel } from "./resultLabels";
import type { OpenSource } from "./types";
import { useLlmGeneration } from "./useLlmGeneration";
import { textOf, wholeText } from "./useStreamBuffer";
import { usePendingPrompt } from "./usePendingPrompt";
import { chosenPrompt, emptiedFrameDrawn, useVisit, waitingRunStep } from "./visit";

export const PROMPT_WINDOW = "prompt";
const NOT_PASTED = "The answer was not pasted: ";

interface PromptPopupProps {
  prompts: StoredPrompt[];
  isLoadingPrompts: boolean;
}

export function PromptPopup({ prompts, isLoadingPrompts }: PromptPopupProps) {
  const { refetch, updatePrompt } = usePrompts();
  const { visit, dispatch, open, end, sameVisit } = useVisit(() => refetch().then((read) => read.data));
  const { visible, selectedPromptId, manualInput, lastRunInput, lastRunSource, pendingRun, notPasted } = visit;
  // Both outlive a visit.
  const [selectedModel, setSelectedModel] = useState<Model>(MODELS[0]);
  const [localShowDiff, setLocalShowDiff] = useState(PROMPT_DEFAULTS.showDiff);
  const textareaRef = useRef<HTMLTextAreaElement | null>(null);

  const { prompt: selectedPrompt, awaitingList } = chosenPrompt(visit, prompts, isLoadingPrompts);
  useEffect(() => {
    if (visit.readList !== null && visit.readList === prompts) dispatch({ type: "readListShown" });
  }, [visit.readList, prompts]);
  const provider = selectedPrompt?.provider ?? selectedModel.provider;
  const model = selectedPrompt?.model ?? selectedModel.name;
  const promptTemplate = selectedPrompt?.prompt ?? "";
  const showDiff = selectedPrompt ? selectedPrompt.showDiff : localShowDiff;

  const generation = useLlmGeneration({ provider, model, promptTemplate, readStreamingEnabled });
  const { isLoading, result, error, cancel, execute, streamingText, isStreaming, isGenerating } = generation;

  const run = (input: string, source: OpenSource) => {
    dispatch({ type: "ran", input, source });
    execute(input).catch(() => {});
  };

  usePendingPrompt(
    // The request comes before its window shows. The run before it is retired first: drawing the
    // new request may start its run at once.
    (request) => {
      void cancel();
      open(request, { drawNow: true });
    },
    (request) => {
      // One request at a time: a press while one runs (or waits to) is part of it.
      if (isLoading || pendingRun !== null) return;
      const text = resultMode ? lastRunInput : manualInput;
      open({ prompt_id: request.prompt_id, source: text.trim() === "" ? "manual" : "clipboard", content: text }, { drawNow: false });
    },
  );

  // Starts a waiting run once nothing runs and the chosen prompt is known.
  useEffect(() => {
    const step = waitingRunStep(visit, { busy: isLoading, awaitingList, prompt: selectedPrompt });
    if (step === null) return;
    dispatch({ type: "pendingRunSettled" });
    if (step.run !== null) run(step.run, "clipboard");
  }, [pendingRun, selectedPromptId, isLoading, awaitingList, selectedPrompt]);

  // A chosen prompt that the list does not hold is dropped.
  useEffect(() => {
    if (selectedPromptId && !awaitingList && !selectedPrompt) dispatch({ type: "selected", promptId: null });
  }, [selectedPromptId, selectedPrompt, awaitingList]);

  // The model selector shows the chosen prompt's model.
  useEffect(() => {
    if (!selectedPrompt) return;
    const match = findModel(selectedPrompt.model, selectedPrompt.provider);
    if (match) setSelectedModel(match);
  }, [selectedPrompt]);

  // Every way out of the page: first the steps that hand the foreground back, while the page stays
  // as it is (false from them keeps the window), then the visit ends, its run is cancelled and the
  // window hides. A request that came meanwhile has begun the next visit, which keeps the window.
  const leave = async (handBack: () => Promise<boolean> = async () => true) => {
    const unchanged = sameVisit();
    if (!(await handBack()) || !unchanged()) return;
    end();
    void cancel();
    await emptiedFrameDrawn();
    // A request that came while the frame was drawn keeps the window.
    if (!unchanged()) return;
    try {
      await hideWindow(PROMPT_WINDOW);
    } catch (failure) {
      console.error("Failed to hide prompt window:", failure);
    }
  };

  const giveFocusBack = async () => {
    try {
      await restorePreviousFocus();
    } catch (failure) {
      console.error("Failed to restore previous focus:", failure);
    }
  };

  // False when the clipboard refused the answer.
  const copyAnswer = async (): Promise<boolean> => {
    const text = result || textOf(streamingText);
    if (!text) return false;
    try {
      await writeText(text);
    } catch (failure) {
      console.error("Failed to copy to clipboard:", failure);
      return false;
    }
    return true;
  };

  // In the result view the window waits for the focus to be back; from the text box the focus is
  // asked for and the window hides at once.
  const escape = ({ waitForFocus }: { waitForFocus: boolean }) =>
    leave(async () => {
      if (waitForFocus) await giveFocusBack();
      else void giveFocusBack();
      return true;
    });

  const copyAndClose = () =>
    leave(async () => {
      if (!(await copyAnswer())) return false;
      await giveFocusBack();
      return true;
    });

  const pasteAndClose = () =>
    leave(async () => {
      if (!(await copyAnswer())) return false;
      await giveFocusBack();
      try {
        await command("simulate_paste_command");
      } catch (failure) {
        console.error("Failed to simulate paste:", failure);
        // Refused because the user's window did not take the focus: the window stays, saying so.
        if (typeof failure === "string" && failure.startsWith(NOT_PASTED)) {
          dispatch({ type: "pasteRefused", reason: failure });
          return false;
        }
      }
      return true;
    });

  // The final answer, shown in the streamed text's place when it is that text, so that the page
  // does not lay a long answer out again once it is complete.
  const displayText = useMemo(() => {
    if (isStreaming || !result) return streamingText;
    return streamingText.length === result.length && textOf(streamingText) === result ? streamingText : wholeText(result);
  }, [isStreaming, result, streamingText]);

  const regenerate = () => {
    if (isLoading) return;
    run(lastRunInput, lastRunSource ?? "clipboard");
  };

  const toggleShowDiff = (on: boolean) => {
    if (selectedPrompt) updatePrompt.mutate({ id: selectedPrompt.id, updates: { showDiff: on } });
    else setLocalShowDiff(on);
  };

  const sendManual = () => {
    if (manualInput.trim() === "") return;
    run(manualInput, "manual");
  };

  // A run that failed, or a clipboard run that answered nothing, leaves its text in the input
  // view (a failure shown above it) for the user to change or send again. An empty answer to a
  // manual run keeps the result view, which says so.
  const failed = !isLoading && error != null;
  const resultMode = pendingRun !== null || isLoading || !!result || (visit.manualRunStarted && !failed);
  const answeredEmpty = !isLoading && result === "";
  const gaveNoAnswer = failed || answeredEmpty;
  useLayoutEffect(() => {
    if (gaveNoAnswer) dispatch({ type: "runGaveNoAnswer" });
  }, [gaveNoAnswer]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (!visible) return;
    // An open selector's search list handles its own keys.
    if (event.target instanceof Element && event.target.closest("[cmdk-root]")) return;
    // So does the model selector's shortcut; an Escape that only closed a tooltip still closes.
    if (event.defaultPrevented && event.key !== "Escape") return;
    if (resultMode) {
      const action = resultModeAction(event, { hasText: displayText.length > 0, focusInTextField: isTextField(document.activeElement) });
      if (!action) return;
      event.preventDefault();
      if (action === "close") void escape({ waitForFocus: true });
      else if (action === "regenerate") regenerate();
      else if (action === "paste") void pasteAndClose();
      else void copyAndClose();
      return;
    }
    const action = inputModeAction(event, { prompts, selectedPromptId });
    if (!action) return;
    event.preventDefault();
    if (action.kind === "close") {
      event.stopPropagation();
      void escape({ waitForFocus: false });
    } else if (action.kind === "send") sendManual();
    else if (action.kind === "select") dispatch({ type: "selected", promptId: action.promptId });
  };

  // The window's listeners read the latest render through this reference.
  const latest = useRef({ onKeyDown, leave });
  latest.current = { onKeyDown, leave };

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => latest.current.onKeyDown(event);
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  // A close request leaves as the close button does; the native side has hidden the window already.
  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | null = null;
    onCloseRequested(() => void latest.current.leave()).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      (failure) => console.error("Failed to listen for close requests:", failure),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);

  if (!visible) return null;

  const waitsForPrompt = pendingRun !== null && !!selectedPromptId && awaitingList;

  if (resultMode) {
    return (
      <PromptResultView
        promptTitle={selectedPrompt?.name ?? "Input"}
        statusLabel={statusLabel({
          busy: isLoading || (pendingRun !== null && !waitsForPrompt),
          waiting: waitsForPrompt,
          hasText: displayText.length > 0,
          error,
          result,
        })}
        statsLabel={statsLabel(generation.stats, isStreaming || isGenerating)}
        isLoading={isLoading}
        isStreaming={isStreaming}
        isGenerating={isGenerating}
        error={error}
        fallbackNotice={notPasted ?? generation.fallbackNotice}
        emptyAnswer={answeredEmpty}
        displayText={displayText}
        showDiff={showDiff}
        lastRunInput={lastRunInput}
        onRegenerate={regenerate}
        onPasteAndClose={() => void pasteAndClose()}
        onCopyAndClose={() => void copyAndClose()}
        onClose={() => void leave()}
        onToggleShowDiff={toggleShowDiff}
      />
    );
  }

  return (
    <PromptInputView
      manualInput={manualInput}
      setManualInput={(text) => dispatch({ type: "typed", text })}
      selectedPromptId={selectedPromptId}
      setSelectedPromptId={(promptId) => dispatch({ type: "selected", promptId })}
      prompts={prompts}
      selectedModelName={selectedModel.name}
      setSelectedModel={setSelectedModel}
      onRun={sendManual}
      textareaRef={textareaRef}
      failure={failed ? error : (visit.refusal ?? undefined)}
      notice={answeredEmpty ? EMPTY_ANSWER : visit.notice}
    />
  );
}
