import { describe, expect, it } from "vitest";
import { PROMPT_DEFAULTS, type StoredPrompt } from "../shared/promptSchema";
import { chosenPrompt, initialVisit, visitReducer, waitingRunStep, type Visit } from "./visit";
import type { PendingPrompt } from "./types";

const opened = (request: PendingPrompt, from: Visit = initialVisit) => visitReducer(from, { type: "opened", request, read: 1 });

describe("an open request", () => {
  it.each<[string, PendingPrompt, Partial<Visit>]>([
    ["a clipboard run for a prompt", { prompt_id: "p", source: "clipboard", content: "text" }, { selectedPromptId: "p", pendingRun: { content: "text" } }],
    ["a clipboard run without text", { prompt_id: "p", source: "clipboard" }, { selectedPromptId: "p", pendingRun: { content: null } }],
    ["clipboard text without a prompt", { prompt_id: "", source: "clipboard", content: "text" }, { manualInput: "text" }],
    ["manual text with a prompt", { prompt_id: "p", source: "manual", content: "text" }, { selectedPromptId: "p", manualInput: "text" }],
    ["another source with a prompt: only the choice", { prompt_id: "p", source: "tray", content: "text" }, { selectedPromptId: "p" }],
    ["a prompt id that is no text", { prompt_id: 7 as unknown as string, source: "clipboard", content: "text" }, { manualInput: "text" }],
    ["nothing at all", {}, {}],
  ])("%s", (_name, request, expected) => {
    expect(opened(request)).toEqual({ ...initialVisit, visible: true, listRead: 1, ...expected });
  });

  it("starts a new visit over whatever the last one left", () => {
    const busy: Visit = { ...opened({ prompt_id: "p", source: "clipboard", content: "old" }), manualRunStarted: true, lastRunInput: "old", lastRunSource: "manual" };
    expect(opened({ source: "manual", content: "new" }, busy)).toEqual({ ...initialVisit, visible: true, listRead: 1, manualInput: "new" });
  });
});

const prompt = (id: string): StoredPrompt => ({ ...PROMPT_DEFAULTS, id, name: id, prompt: id, model: "gpt-4.1", order: 0 });

it("forgets a list read only when it is the latest one, keeping the list it brought", () => {
  const second = visitReducer(opened({ source: "manual" }), { type: "opened", request: { source: "manual" }, read: 2 });
  const stale = visitReducer(second, { type: "listReadEnded", read: 1, list: [prompt("old")] });
  expect(stale).toMatchObject({ listRead: 2, readList: null });
  expect(visitReducer(second, { type: "listReadEnded", read: 2, list: [prompt("new")] })).toMatchObject({ listRead: null, readList: [prompt("new")] });
  expect(visitReducer(second, { type: "listReadEnded", read: 2, list: undefined })).toMatchObject({ listRead: null, readList: null });
});

it("looks a prompt up in the list read at opening only until the page shows that list", () => {
  const read = visitReducer(opened({ prompt_id: "p", source: "manual" }), { type: "listReadEnded", read: 1, list: [prompt("p")] });
  expect(chosenPrompt(read, [], false).prompt).toEqual(prompt("p"));
  // Deleted since: the shown list is the newer one.
  expect(chosenPrompt(visitReducer(read, { type: "readListShown" }), [], false)).toEqual({ prompt: null, awaitingList: false });
});

describe("the chosen prompt and a waiting clipboard run", () => {
  const waiting = (readList: StoredPrompt[] | null, listRead: number | null): Visit => ({
    ...opened({ prompt_id: "p", source: "clipboard", content: "text" }),
    listRead,
    readList,
  });
  it.each<[string, Visit, StoredPrompt[], boolean, StoredPrompt | null, boolean, { run: string | null } | null]>([
    ["shown: runs at once, read or not", waiting(null, 1), [prompt("p")], false, prompt("p"), false, { run: "text" }],
    ["only in the list read at opening: runs with it", waiting([prompt("p")], null), [], false, prompt("p"), false, { run: "text" }],
    ["in neither list while the read goes on: waits", waiting(null, 1), [prompt("q")], false, null, true, null],
    ["in neither list once the read ended: dropped", waiting([prompt("q")], null), [prompt("q")], false, null, false, { run: null }],
    ["the shown list still loading: waits", waiting(null, null), [], true, null, true, null],
  ])("%s", (_name, visit, shown, loading, expectedPrompt, expectedAwaiting, step) => {
    const { prompt: chosen, awaitingList } = chosenPrompt(visit, shown, loading);
    expect({ chosen, awaitingList }).toEqual({ chosen: expectedPrompt, awaitingList: expectedAwaiting });
    expect(waitingRunStep(visit, { busy: false, awaitingList, prompt: chosen })).toEqual(step);
  });

  it("waits for the run before it to end, and runs nothing for a capture without text", () => {
    const known = { awaitingList: false, prompt: prompt("p") };
    expect(waitingRunStep(waiting(null, null), { busy: true, ...known })).toBeNull();
    const empty = { ...waiting(null, null), pendingRun: { content: null } };
    expect(waitingRunStep(empty, { busy: false, ...known })).toEqual({ run: null });
  });
});

it("ends a visit with everything back to the start", () => {
  const ran = visitReducer(opened({ prompt_id: "p", source: "manual", content: "x" }), { type: "ran", input: "x", source: "manual" });
  expect(ran).toMatchObject({ manualRunStarted: true, lastRunInput: "x", lastRunSource: "manual" });
  expect(visitReducer(ran, { type: "ended" })).toEqual(initialVisit);
});
