import { useEffect, useRef } from "react";
import { command } from "../ipc/commands";
import { listen } from "../platform/event";
import type { PendingPrompt, RerunRequest } from "./types";

const OPEN_PROMPT_EVENT = "open_prompt";
const RERUN_PROMPT_EVENT = "rerun_prompt";

// What the console learns of a request: the captured text may be private, so only its length.
function describe(request: PendingPrompt | null | undefined) {
  if (!request) return request;
  return { prompt_id: request.prompt_id, source: request.source, content_length: request.content?.length ?? 0 };
}

// Hands every open request to the latest `handler`: one that waited for the page when it
// mounted, then each "open_prompt" event; and each "rerun_prompt" event to `onRerun`.
export function usePendingPrompt(handler: (request: PendingPrompt) => void, onRerun: (request: RerunRequest) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  const latestRerun = useRef(onRerun);
  latestRerun.current = onRerun;

  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | null = null;

    command("take_pending_prompt").then(
      (request) => {
        if (!active) return;
        console.log("Took pending prompt", describe(request));
        if (request !== null && request !== undefined) latest.current(request);
      },
      (error) => {
        if (active) console.error("Failed to take pending prompt:", error);
      },
    );

    listen<PendingPrompt>(OPEN_PROMPT_EVENT, (event) => {
      if (!active) return;
      console.log("Received open_prompt event", { ...event, payload: describe(event.payload) });
      latest.current(event.payload);
    }).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      (error) => console.error("Failed to listen for open_prompt:", error),
    );

    let unlistenRerun: (() => void) | null = null;
    listen<RerunRequest>(RERUN_PROMPT_EVENT, (event) => {
      if (active) latestRerun.current(event.payload);
    }).then(
      (stop) => {
        if (active) unlistenRerun = stop;
        else stop();
      },
      (error) => console.error("Failed to listen for rerun_prompt:", error),
    );

    return () => {
      active = false;
      try {
        unlistenRerun?.();
        unlisten?.();
      } catch (error) {
        console.error("Failed to stop listening for open_prompt:", error);
      }
    };
  }, []);
}
