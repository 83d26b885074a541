import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../ipc";
import { writeText } from "../platform/clipboard";
import { hideWindow, onCloseRequested } from "../platform/window";
import { MODELS, type Model } from "../shared/models";
import { PROMPT_DEFAULTS, usePrompts, type StoredPrompt } from "../shared/prompts";
import { queryKeys } from "../shared/queryClient";
import { useSettings } from "../shared/settings";
import { inputModeAction, isTextField, resultModeAction } from "./keyboard";
import { PromptInputView, restorePreviousFocus } from "./PromptInputView";
import { PromptResultView } from "./PromptResultView";
import { statsLabel, statusLabel } from "./resultLabels";
import type { OpenSource, PendingPrompt } from "./types";
import { useLlmGeneration } from "./useLlmGeneration";
import { usePendingPrompt } from "./usePendingPrompt";

export const PROMPT_WINDOW = "prompt";

export interface PromptPopupProps {
  prompts: StoredPrompt[];
  isLoadingPrompts: boolean;
}

export function PromptPopup({ prompts, isLoadingPrompts }: PromptPopupProps) {
  const [visible, setVisible] = useState(false);
  const [selectedPromptId, setSelectedPromptId] = useState<string | null>(null);
  const [lastRunInput, setLastRunInput] = useState("");
  const [lastRunSource, setLastRunSource] = useState<OpenSource | null>(null);
  const [manualInput, setManualInput] = useState("");
  const [selectedModel, setSelectedModel] = useState<Model>(MODELS[0]);
  const [manualRunStarted, setManualRunStarted] = useState(false);
  const [localShowDiff, setLocalShowDiff] = useState(PROMPT_DEFAULTS.showDiff);
  // Every open request renders the page again, so a waiting run is looked at even when no
  // other state changed.
  const [, setOpenCount] = useState(0);
  // The list read that the latest open request started is still under way.
  const [rereadingList, setRereadingList] = useState(false);
  const listReads = useRef(0);
  const pendingRunKind = useRef<"clipboard" | null>(null);
  const pendingContent = useRef<string | null>(null);
  const textareaRef = useRef<HTMLTextAreaElement | null>(null);

  const { refetch, updatePrompt } = usePrompts();
  const { settings } = useSettings();
  const queryClient = useQueryClient();

  const selectedPrompt = (selectedPromptId && prompts.find((p) => p.id === selectedPromptId)) || null;
  // A chosen id that the list held here lacks may be a prompt created since the list was read:
  // it is decided on only once the list read at opening has arrived here. The cache holds that
  // list a moment before the rendered one does.
  const awaitingList =
    isLoadingPrompts ||
    (!!selectedPromptId &&
      !selectedPrompt &&
      (rereadingList || queryClient.getQueryData<StoredPrompt[]>(queryKeys.prompts) !== prompts));
  const provider = selectedPrompt?.provider ?? selectedModel.provider;
  const model = selectedPrompt?.model ?? selectedModel.name;
  const promptTemplate = selectedPrompt?.prompt ?? "";
  const showDiff = selectedPrompt ? selectedPrompt.showDiff : localShowDiff;
  const enableStreaming = settings.OPENAI_STREAMING_ENABLED !== false;

  const generation = useLlmGeneration({ provider, model, promptTemplate, enableStreaming });
  const { isLoading, result, error, cancel, execute, streamingText, isStreaming, isGenerating } = generation;

  const run = (input: string, source: OpenSource) => {
    setLastRunInput(input);
    setLastRunSource(source);
    execute(input).catch(() => {});
  };

  const handleOpenRequest = (request: PendingPrompt) => {
    const read = ++listReads.current;
    setRereadingList(true);
    void refetch().finally(() => {
      if (listReads.current === read) setRereadingList(false);
    });
    setManualRunStarted(false);
    setLastRunInput("");
    setLastRunSource(null);
    setManualInput("");
    // The newest request wins: a run still waiting for an earlier one is dropped.
    pendingRunKind.current = null;
    pendingContent.current = null;
    void cancel();
    setVisible(true);
    const promptId = typeof request.prompt_id === "string" && request.prompt_id !== "" ? request.prompt_id : null;
    setSelectedPromptId(promptId);
    if (request.source === "clipboard" && promptId) {
      pendingContent.current = request.content ?? null;
      pendingRunKind.current = "clipboard";
    } else if (request.source === "manual" || !promptId) {
      setManualInput(request.content || "");
    }
    setOpenCount((n) => n + 1);
  };
  usePendingPrompt(handleOpenRequest);

  // Starts a waiting run once nothing runs and the chosen prompt is known.
  useEffect(() => {
    if (isLoading || pendingRunKind.current === null) return;
    if (selectedPromptId) {
      if (awaitingList) return;
      if (!selectedPrompt) {
        pendingRunKind.current = null;
        pendingContent.current = null;
        return;
      }
    }
    if (pendingRunKind.current === "clipboard") {
      pendingRunKind.current = null;
      const text = pendingContent.current;
      pendingContent.current = null;
      if (text !== null) run(text, "clipboard");
    }
  });

  // A chosen prompt that the list does not hold is dropped.
  useEffect(() => {
    if (selectedPromptId && !awaitingList && !selectedPrompt) setSelectedPromptId(null);
  }, [selectedPromptId, selectedPrompt, awaitingList]);

  // The model selector shows the chosen prompt's model.
  useEffect(() => {
    if (!selectedPrompt) return;
    const match = MODELS.find((m) => m.name === selectedPrompt.model && m.provider === selectedPrompt.provider);
    if (match) setSelectedModel(match);
  }, [selectedPrompt]);

  const resetAndHide = useCallback(async () => {
    setVisible(false);
    setManualRunStarted(false);
    setLastRunInput("");
    setLastRunSource(null);
    setManualInput("");
    setSelectedPromptId(null);
    pendingRunKind.current = null;
    pendingContent.current = null;
    void cancel();
    try {
      await hideWindow(PROMPT_WINDOW);
    } catch (failure) {
      console.error("Failed to hide prompt window:", failure);
    }
  }, [cancel]);

  // A close request ends the visit as the close button does: the run is cancelled and the state reset.
  const latestResetAndHide = useRef(resetAndHide);
  latestResetAndHide.current = resetAndHide;
  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | null = null;
    onCloseRequested(() => void latestResetAndHide.current()).then(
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

  const displayText = isStreaming ? streamingText : result || streamingText;

  const regenerate = () => {
    if (isLoading) return;
    run(lastRunInput, lastRunSource ?? "clipboard");
  };

  // Puts the answer on the clipboard and gives the foreground back; false when the clipboard
  // refused it, and the window then stays.
  const copyAndRestore = async (): Promise<boolean> => {
    const text = result || streamingText;
    if (!text) return false;
    try {
      await writeText(text);
    } catch (failure) {
      console.error("Failed to copy to clipboard:", failure);
      return false;
    }
    try {
      await restorePreviousFocus();
    } catch (failure) {
      console.error("Failed to restore previous focus:", failure);
    }
    return true;
  };

  const copyAndClose = async () => {
    if (await copyAndRestore()) await resetAndHide();
  };

  const pasteAndClose = async () => {
    if (!(await copyAndRestore())) return;
    try {
      await invoke("simulate_paste_command");
    } catch (failure) {
      console.error("Failed to simulate paste:", failure);
    }
    await resetAndHide();
  };

  const toggleShowDiff = (on: boolean) => {
    if (selectedPrompt) updatePrompt.mutate({ id: selectedPrompt.id, updates: { showDiff: on } });
    else setLocalShowDiff(on);
  };

  const sendManual = () => {
    if (manualInput.trim() === "") return;
    setManualRunStarted(true);
    run(manualInput, "manual");
  };

  const resultMode = manualRunStarted || pendingRunKind.current !== null || isLoading || !!result || error != null;

  // The key tables read the latest render through this reference.
  const keyHandler = useRef<(event: KeyboardEvent) => void>(() => {});
  keyHandler.current = (event: KeyboardEvent) => {
    if (!visible) return;
    // An open selector's search list handles its own keys.
    if (event.target instanceof Element && event.target.closest("[cmdk-root]")) return;
    // So does the model selector's shortcut; an Escape that only closed a tooltip still closes.
    if (event.defaultPrevented && event.key !== "Escape") return;
    if (resultMode) {
      const action = resultModeAction(event, { hasText: displayText !== "", focusInTextField: isTextField(document.activeElement) });
      if (!action) return;
      event.preventDefault();
      if (action === "close") {
        if (isLoading) void cancel();
        void restorePreviousFocus()
          .catch((failure) => console.error("Failed to restore previous focus:", failure))
          .then(resetAndHide);
      } else if (action === "regenerate") regenerate();
      else if (action === "paste") void pasteAndClose();
      else void copyAndClose();
      return;
    }
    const action = inputModeAction(event, { prompts, selectedPromptId });
    if (!action) return;
    event.preventDefault();
    if (action.kind === "close") {
      event.stopPropagation();
      restorePreviousFocus().catch((failure) => console.error("Failed to restore previous focus:", failure));
      void resetAndHide();
    } else if (action.kind === "send") sendManual();
    else if (action.kind === "select") setSelectedPromptId(action.promptId);
  };

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => keyHandler.current(event);
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  if (!visible) return null;

  if (resultMode) {
    return (
      <PromptResultView
        promptTitle={selectedPrompt?.name ?? "Input"}
        statusLabel={statusLabel({ isStreaming, isGenerating, error, result })}
        statsLabel={statsLabel(generation.stats, isStreaming || isGenerating)}
        isLoading={isLoading}
        isStreaming={isStreaming}
        isGenerating={isGenerating}
        error={error}
        fallbackNotice={generation.fallbackNotice}
        displayText={displayText}
        showDiff={showDiff}
        lastRunInput={lastRunInput}
        onRegenerate={regenerate}
        onPasteAndClose={() => void pasteAndClose()}
        onCopyAndClose={() => void copyAndClose()}
        onClose={() => void resetAndHide()}
        onToggleShowDiff={toggleShowDiff}
      />
    );
  }

  return (
    <PromptInputView
      manualInput={manualInput}
      setManualInput={setManualInput}
      selectedPromptId={selectedPromptId}
      setSelectedPromptId={setSelectedPromptId}
      prompts={prompts}
      selectedModelName={selectedModel.name}
      setSelectedModel={setSelectedModel}
      onRun={sendManual}
      resetAndHide={resetAndHide}
      textareaRef={textareaRef}
    />
  );
}
