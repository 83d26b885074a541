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

function sameRequest(a: PendingPrompt, b: PendingPrompt): boolean {
  return a.prompt_id === b.prompt_id && a.source === b.source && a.content === b.content;
}

// Hands every open request to the latest `handler` once: one that waited for the page when it
// mounted, then each "open_prompt" event; and each "rerun_prompt" event to `onRerun`.
//
// The native side keeps each request in its slot until a page takes it, and sends its event
// after storing it. A page that handled an event therefore takes the slot too: left there, the
// request would run again, window hidden, in a page loaded anew after its web process ended. A
// request taken that way is the handled one or a newer one whose own event is on its way. The
// request taken at mount may have its event still on the way as well: that event is skipped.
export function usePendingPrompt(handler: (request: PendingPrompt) => void, onRerun: (request: RerunRequest) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  const latestRerun = useRef(onRerun);
  latestRerun.current = onRerun;

  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | null = null;
    let takenAtMount: PendingPrompt | null = null;

    const drain = () =>
      command("take_pending_prompt").catch((error: unknown) => {
        if (active) console.error("Failed to take pending prompt:", error);
      });

    command("take_pending_prompt").then(
      (request) => {
        if (!active) return;
        console.log("Took pending prompt", describe(request));
        if (request === null || request === undefined) return;
        takenAtMount = request;
        latest.current(request);
      },
      (error) => {
        if (active) console.error("Failed to take pending prompt:", error);
      },
    );

    listen<PendingPrompt>(OPEN_PROMPT_EVENT, (event) => {
      if (!active) return;
      console.log("Received open_prompt event", { ...event, payload: describe(event.payload) });
      const request = event.payload;
      const handledAtMount = takenAtMount !== null && request && sameRequest(takenAtMount, request);
      takenAtMount = null;
      if (handledAtMount || !request) return;
      latest.current(request);
      void drain();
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
