import { describe, expect, it } from "vitest";
import { initialVisit, visitReducer, type Visit } from "./visit";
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

it("forgets a list read only when it is the latest one", () => {
  const second = visitReducer(opened({ source: "manual" }), { type: "opened", request: { source: "manual" }, read: 2 });
  expect(visitReducer(second, { type: "listReadEnded", read: 1 }).listRead).toBe(2);
  expect(visitReducer(second, { type: "listReadEnded", read: 2 }).listRead).toBeNull();
});

it("ends a visit with everything back to the start", () => {
  const ran = visitReducer(opened({ prompt_id: "p", source: "manual", content: "x" }), { type: "ran", input: "x", source: "manual" });
  expect(ran).toMatchObject({ manualRunStarted: true, lastRunInput: "x", lastRunSource: "manual" });
  expect(visitReducer(ran, { type: "ended" })).toEqual(initialVisit);
});
