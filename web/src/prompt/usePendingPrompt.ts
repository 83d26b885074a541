import { useEffect, useRef } from "react";
import { command } from "../ipc/commands";
import { isPendingPrompt } from "../ipc/events";
import { listen } from "../platform/event";
import type { PendingPrompt, RerunRequest } from "./types";

const OPEN_PROMPT_EVENT = "open_prompt" as const;
const RERUN_PROMPT_EVENT = "rerun_prompt" as const;

// What the console learns of a request: the captured text may be private, so only its length.
function describe(request: PendingPrompt | null | undefined) {
  if (!request) return request;
  return { prompt_id: request.prompt_id, source: request.source, content_length: request.content?.length ?? 0, error: request.error };
}

function sameRequest(a: PendingPrompt, b: PendingPrompt): boolean {
  return a.prompt_id === b.prompt_id && a.source === b.source && a.content === b.content;
}

// Hands every open request to the latest `handler` once: one that waited for the page when it
// mounted, then each "open_prompt" event; and each "rerun_prompt" event to `onRerun`.
//
// The native side keeps each request in its slot until a page takes it, and sends its event
// after storing it. A page that handled an event therefore takes the slot too: left there, the
// request would run again, window hidden, in a page loaded anew after its web process ended.
//
// The request taken at mount may have its event still on the way, or not (sent before the page
// listened). An event equal to it is therefore told apart by the slot: a new press of the same
// shortcut on the same text has stored its request there again, while the event of the request
// taken at mount finds the slot empty.
export function usePendingPrompt(handler: (request: PendingPrompt) => void, onRerun: (request: RerunRequest) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  const latestRerun = useRef(onRerun);
  latestRerun.current = onRerun;

  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | null = null;
    let takenAtMount: PendingPrompt | null = null;

    // The waiting request, or null when there is none or it cannot be read.
    const take = (): Promise<PendingPrompt | null> =>
      command("take_pending_prompt").then(
        (request) => {
          if (request === null || request === undefined) return null;
          if (isPendingPrompt(request)) return request;
          console.error("Failed to take pending prompt: the answer is not an open request");
          return null;
        },
        (error: unknown) => {
          if (active) console.error("Failed to take pending prompt:", error);
          return null;
        },
      );

    void take().then((request) => {
      if (!active) return;
      console.log("Took pending prompt", describe(request));
      if (request === null) return;
      takenAtMount = request;
      latest.current(request);
    });

    listen(OPEN_PROMPT_EVENT, (event) => {
      if (!active) return;
      console.log("Received open_prompt event", { ...event, payload: describe(event.payload) });
      const request = event.payload;
      const maybeTwin = takenAtMount !== null && sameRequest(takenAtMount, request);
      takenAtMount = null;
      if (!maybeTwin) {
        latest.current(request);
        void take();
        return;
      }
      void take().then((stored) => {
        if (active && stored !== null) latest.current(stored);
      });
    }).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      (error) => console.error("Failed to listen for open_prompt:", error),
    );

    let unlistenRerun: (() => void) | null = null;
    listen(RERUN_PROMPT_EVENT, (event) => {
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
