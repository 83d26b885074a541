// One visit of the prompt window: from an open request to leaving the page. Everything here
// starts again with the next open request; the model choice and a page-wide diff switch live
// outside and survive the visit.
import { useReducer, useRef } from "react";
import type { OpenSource, PendingPrompt } from "./types";

export interface Visit {
  visible: boolean;
  selectedPromptId: string | null;
  manualInput: string;
  manualRunStarted: boolean;
  lastRunInput: string;
  lastRunSource: OpenSource | null;
  // A clipboard run waiting for its prompt to be known and for the run before it to end. Its
  // text may be absent: the wait then ends in the empty input view.
  pendingRun: { content: string | null } | null;
  // The number of the open request whose list read is still under way, if any.
  listRead: number | null;
  // Said above the input: why it is empty.
  notice: string | null;
  // Why the opener captured nothing: shown as a failure, and nothing runs.
  refusal: string | null;
}

type VisitAction =
  // `read` numbers the open request; the list read it starts ends with that number.
  | { type: "opened"; request: PendingPrompt; read: number }
  | { type: "listReadEnded"; read: number }
  | { type: "ended" }
  | { type: "ran"; input: string; source: OpenSource }
  | { type: "pendingRunSettled" }
  // The last run ended with no answer to offer: its text goes back to the text box.
  | { type: "runGaveNoAnswer" }
  | { type: "selected"; promptId: string | null }
  | { type: "typed"; text: string };

export const initialVisit: Visit = {
  visible: false,
  selectedPromptId: null,
  manualInput: "",
  manualRunStarted: false,
  lastRunInput: "",
  lastRunSource: null,
  pendingRun: null,
  listRead: null,
  notice: null,
  refusal: null,
};

function opened(request: PendingPrompt, read: number): Visit {
  const promptId = typeof request.prompt_id === "string" && request.prompt_id !== "" ? request.prompt_id : null;
  const notice = typeof request.notice === "string" && request.notice !== "" ? request.notice : null;
  const visit: Visit = { ...initialVisit, visible: true, selectedPromptId: promptId, listRead: read, notice };
  if (typeof request.error === "string" && request.error !== "") return { ...visit, refusal: request.error };
  // The newest request wins: a run still waiting for an earlier one is dropped.
  if (request.source === "clipboard" && promptId) return { ...visit, pendingRun: { content: request.content ?? null } };
  // Any other source with a prompt only chooses the prompt.
  if (request.source === "manual" || !promptId) return { ...visit, manualInput: request.content || "" };
  return visit;
}

export function visitReducer(visit: Visit, action: VisitAction): Visit {
  switch (action.type) {
    case "opened":
      return opened(action.request, action.read);
    case "listReadEnded":
      return visit.listRead === action.read ? { ...visit, listRead: null } : visit;
    case "ended":
      return initialVisit;
    case "ran":
      return {
        ...visit,
        lastRunInput: action.input,
        lastRunSource: action.source,
        manualRunStarted: visit.manualRunStarted || action.source === "manual",
        refusal: null,
      };
    case "pendingRunSettled":
      return { ...visit, pendingRun: null };
    case "runGaveNoAnswer":
      return { ...visit, manualInput: visit.lastRunInput };
    case "selected":
      return { ...visit, selectedPromptId: action.promptId };
    case "typed":
      return { ...visit, manualInput: action.text };
  }
}

// The visit state, with the two steps that look beyond it: an open request starts a read of the
// prompt list, and one who leaves asks whether a later request has begun the next visit.
export function useVisit(readList: () => Promise<unknown>) {
  const [visit, dispatch] = useReducer(visitReducer, initialVisit);
  const opens = useRef(0);

  const open = (request: PendingPrompt) => {
    const read = ++opens.current;
    dispatch({ type: "opened", request, read });
    void readList().finally(() => dispatch({ type: "listReadEnded", read }));
  };

  // A check that holds while no open request has come since this call.
  const sameVisit = (): (() => boolean) => {
    const at = opens.current;
    return () => opens.current === at;
  };

  return { visit, dispatch, open, sameVisit };
}
