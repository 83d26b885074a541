import { useMutation } from "@tanstack/react-query";
import { useCallback, useRef, useState } from "react";
import { Channel } from "../ipc";
import { command } from "../ipc/commands";
import { getApiKey } from "../shared/apiKey";
import { randomUuid } from "../shared/uuid";
import { failureText } from "./resultLabels";
import type { GenerationStats, StreamMessage } from "./types";
import { useStreamBuffer } from "./useStreamBuffer";

const FALLBACK_NOTICE = "Streaming was unavailable. Switched to standard response.";

interface GenerationInputs {
  provider: string;
  model: string;
  promptTemplate: string;
  // Read at the start of every run.
  readStreamingEnabled: () => Promise<boolean>;
}

function isCancelledError(failure: unknown): boolean {
  return failure instanceof Error && failure.message.includes("cancelled");
}

// A streamed attempt that failed this way is retried as a plain request.
function shouldFallBack(failure: unknown, enableStreaming: boolean): boolean {
  if (!enableStreaming || failure === undefined || failure === null || isCancelledError(failure)) return false;
  const text = failureText(failure);
  return text.includes("403") || text.toLowerCase().includes("stream");
}

function mapFailure(failure: unknown): unknown {
  return isCancelledError(failure) ? new Error("Request cancelled") : failure;
}

// Runs prompts against the language model: streamed first (when on), plain as the fallback.
//
// Every run carries a token; `cancel` and each new run retire the previous token. A retired run
// that the native side could not stop (its stream's id had not arrived) keeps running there,
// but its pieces, flags and request id no longer reach the page. A plain request's id is made
// here, so it can always be stopped.
export function useLlmGeneration(inputs: GenerationInputs) {
  const [stats, setStats] = useState<GenerationStats | null>(null);
  const [isStreaming, setIsStreaming] = useState(false);
  const [isGenerating, setIsGenerating] = useState(false);
  const [fallbackNotice, setFallbackNotice] = useState<string | null>(null);
  const currentRequestId = useRef<string | null>(null);
  const buffer = useStreamBuffer();

  const latestInputs = useRef(inputs);
  latestInputs.current = inputs;
  const runCounter = useRef(0);
  const activeRun = useRef(0);
  const pendingCancel = useRef<Promise<void> | null>(null);

  const streamAttempt = useCallback(
    (isCurrent: () => boolean, apiKey: string, model: string, promptTemplate: string, text: string) =>
      new Promise<string>((resolve, reject) => {
        let settled = false;
        const channel = new Channel<StreamMessage>();
        const settle = (finish: () => void) => {
          if (settled) return;
          settled = true;
          channel.close();
          if (isCurrent()) {
            setIsStreaming(false);
            setIsGenerating(false);
          }
          finish();
        };
        channel.onmessage = (message) => {
          if (settled || !message) return;
          if (message.event === "Token") {
            if (isCurrent() && typeof message.data?.delta === "string") buffer.addPart(message.data.delta);
          } else if (message.event === "Complete") {
            if (isCurrent()) {
              // The answer shows as the text already drawn, whole.
              buffer.flush();
              setStats(message.data?.stats ?? null);
            }
            settle(() => resolve(message.data?.text ?? ""));
          } else if (message.event === "Error") {
            settle(() => reject(new Error(message.data?.error ?? "Unknown error")));
          }
        };
        if (isCurrent()) setIsStreaming(true);
        command("stream_llm", { apiKey, model, promptTemplate, text, onMessage: channel }).then(
          (requestId) => {
            // An id that arrives after the final message names a request that has ended.
            if (isCurrent() && !settled) currentRequestId.current = requestId;
          },
          (failure) => settle(() => reject(failure)),
        );
      }),
    [buffer.addPart, buffer.flush],
  );

  const plainRequest = useCallback(
    async (isCurrent: () => boolean, apiKey: string, model: string, promptTemplate: string, text: string) => {
      const requestId = randomUuid();
      if (isCurrent()) {
        setIsGenerating(true);
        currentRequestId.current = requestId;
      }
      try {
        const answer = await command("generate_llm", { apiKey, model, promptTemplate, text, requestId });
        if (isCurrent()) setStats(answer.stats);
        return answer.text;
      } finally {
        // An ended request's id names nothing to cancel.
        if (currentRequestId.current === requestId) currentRequestId.current = null;
      }
    },
    [],
  );

  const run = useCallback(
    async (text: string): Promise<string> => {
      const token = ++runCounter.current;
      activeRun.current = token;
      const isCurrent = () => activeRun.current === token;
      const { provider, model, promptTemplate, readStreamingEnabled } = latestInputs.current;

      buffer.reset();
      setIsStreaming(false);
      setIsGenerating(true);
      setStats(null);
      setFallbackNotice(null);
      currentRequestId.current = null;

      let outcome: { ok: true; text: string } | { ok: false; failure: unknown };
      try {
        const [apiKey, enableStreaming] = await Promise.all([getApiKey(provider), readStreamingEnabled()]);
        if (!apiKey) throw new Error("API Key is required");
        // A run cancelled while its key was read sends nothing.
        if (!isCurrent()) throw new Error("Request cancelled");
        let answer: string;
        if (enableStreaming) {
          try {
            answer = await streamAttempt(isCurrent, apiKey, model, promptTemplate, text);
          } catch (failure) {
            if (!isCurrent() || !shouldFallBack(failure, enableStreaming)) throw failure;
            setFallbackNotice(FALLBACK_NOTICE);
            buffer.reset();
            setIsStreaming(false);
            setIsGenerating(false);
            answer = await plainRequest(isCurrent, apiKey, model, promptTemplate, text);
          }
        } else {
          answer = await plainRequest(isCurrent, apiKey, model, promptTemplate, text);
        }
        outcome = { ok: true, text: answer };
      } catch (failure) {
        outcome = { ok: false, failure: mapFailure(failure) };
      }

      if (isCurrent()) {
        currentRequestId.current = null;
        setIsStreaming(false);
        setIsGenerating(false);
        // Text that arrived before a failure is not the answer: nothing is offered to paste.
        if (!outcome.ok) buffer.reset();
      } else if (pendingCancel.current) {
        // Stay in progress until the cancel that retired this run has reset the run record.
        await pendingCancel.current;
      }
      if (outcome.ok) return outcome.text;
      throw outcome.failure;
    },
    [buffer.reset, streamAttempt, plainRequest],
  );

  const runRecord = useMutation({ mutationFn: run });
  const resetRunRecord = useRef(runRecord.reset);
  resetRunRecord.current = runRecord.reset;

  const clear = useCallback(() => {
    setIsStreaming(false);
    setIsGenerating(false);
    setStats(null);
    setFallbackNotice(null);
    buffer.reset();
    resetRunRecord.current();
  }, [buffer.reset]);

  // Stops the request going on (when its id is known) and returns everything to idle.
  const cancel = useCallback((): Promise<void> => {
    activeRun.current = 0;
    const requestId = currentRequestId.current;
    if (!requestId) {
      clear();
      return Promise.resolve();
    }
    const runsBefore = runCounter.current;
    const done = (async () => {
      try {
        await command("cancel_llm", { requestId });
      } catch (error) {
        console.error("Failed to cancel request:", error);
      }
      // A run started while the native side answered is not this cancel's to clear.
      if (runCounter.current !== runsBefore) return;
      currentRequestId.current = null;
      clear();
    })();
    pendingCancel.current = done;
    void done.finally(() => {
      if (pendingCancel.current === done) pendingCancel.current = null;
    });
    return done;
  }, [clear]);

  return {
    execute: runRecord.mutateAsync,
    cancel,
    isLoading: runRecord.isPending,
    isStreaming,
    isGenerating,
    stats,
    fallbackNotice,
    streamingText: buffer.stream,
    result: runRecord.data,
    error: (runRecord.error ?? undefined) as unknown,
  };
}
