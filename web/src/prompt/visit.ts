// One visit of the prompt window: from an open request to leaving the page. Everything here
// starts again with the next open request; the model choice and a page-wide diff switch live
// outside and survive the visit.
import { useReducer, useRef } from "react";
import { flushSync } from "react-dom";
import type { StoredPrompt } from "../shared/promptSchema";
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
  // The list that read brought (none when it failed), until the page shows it: it may hold a
  // prompt created since the shown list was read.
  readList: readonly StoredPrompt[] | null;
  // Said above the input: why it is empty.
  notice: string | null;
  // Why the opener captured nothing: shown as a failure, and nothing runs.
  refusal: string | null;
  // Why the last paste did not happen.
  notPasted: string | null;
}

type VisitAction =
  // `read` numbers the open request; the list read it starts ends with that number.
  | { type: "opened"; request: PendingPrompt; read: number }
  | { type: "listReadEnded"; read: number; list: readonly StoredPrompt[] | undefined }
  // The page shows the list read at opening: from here on the shown list is the newer one.
  | { type: "readListShown" }
  | { type: "ended" }
  | { type: "ran"; input: string; source: OpenSource }
  | { type: "pendingRunSettled" }
  // The last run ended with no answer to offer: its text goes back to the text box.
  | { type: "runGaveNoAnswer" }
  | { type: "selected"; promptId: string | null }
  | { type: "typed"; text: string }
  | { type: "pasteRefused"; reason: string };

export const initialVisit: Visit = {
  visible: false,
  selectedPromptId: null,
  manualInput: "",
  manualRunStarted: false,
  lastRunInput: "",
  lastRunSource: null,
  pendingRun: null,
  listRead: null,
  readList: null,
  notice: null,
  refusal: null,
  notPasted: null,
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
      return visit.listRead === action.read ? { ...visit, listRead: null, readList: action.list ?? null } : visit;
    case "readListShown":
      return { ...visit, readList: null };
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
    case "pasteRefused":
      return { ...visit, notPasted: action.reason };
  }
}

// The chosen prompt, from the list shown or else from the one read at opening, and whether the
// page must wait to know it: a chosen id neither list holds is decided on once that read ended.
export function chosenPrompt(visit: Visit, shown: readonly StoredPrompt[], shownLoading: boolean) {
  const id = visit.selectedPromptId;
  const prompt = (id && (shown.find((p) => p.id === id) ?? visit.readList?.find((p) => p.id === id))) || null;
  return { prompt, awaitingList: shownLoading || (!!id && !prompt && visit.listRead !== null) };
}

// What becomes of a waiting clipboard run now: null while it waits (for the run before it to
// end, or for its prompt to be known); else it is settled, and runs its text unless its prompt
// is unknown or it has no text.
export function waitingRunStep(
  visit: Visit,
  { busy, awaitingList, prompt }: { busy: boolean; awaitingList: boolean; prompt: StoredPrompt | null },
): { run: string | null } | null {
  const { pendingRun, selectedPromptId } = visit;
  if (busy || pendingRun === null || (selectedPromptId && awaitingList)) return null;
  return { run: selectedPromptId && !prompt ? null : pendingRun.content };
}

// The visit state, with the steps that look beyond it: an open request starts a read of the
// prompt list, one who leaves asks whether a later request has begun the next visit, and the
// start and the end of a visit are drawn at once.
//
// The engine keeps a hidden window's last frame and shows it when the window maps again, before
// it draws anew. So a request that comes before its window shows is drawn at once, for the
// window's first frame to show it; and the emptied page is drawn before the window hides (see
// `emptiedFrameDrawn`), so the next visit never starts on the last one's answer.
export function useVisit(readList: () => Promise<readonly StoredPrompt[] | undefined>) {
  const [visit, dispatch] = useReducer(visitReducer, initialVisit);
  const opens = useRef(0);

  const open = (request: PendingPrompt, { drawNow }: { drawNow: boolean }) => {
    const read = ++opens.current;
    const opening = () => dispatch({ type: "opened", request, read });
    if (drawNow) flushSync(opening);
    else opening();
    void readList().then(
      (list) => dispatch({ type: "listReadEnded", read, list }),
      () => dispatch({ type: "listReadEnded", read, list: undefined }),
    );
  };

  const end = () => flushSync(() => dispatch({ type: "ended" }));

  // A check that holds while no open request has come since this call.
  const sameVisit = (): (() => boolean) => {
    const at = opens.current;
    return () => opens.current === at;
  };

  return { visit, dispatch, open, end, sameVisit };
}

// A page that draws no frame (its window hidden already) waits no longer than this.
const LAST_FRAME_WAIT_MS = 100;

// Resolves once the frame drawn after this call is on screen, or after the bound.
export function emptiedFrameDrawn(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, LAST_FRAME_WAIT_MS);
    // The second callback runs once the frame with the emptied page has been drawn.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}
