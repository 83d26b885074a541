// The page's side of a press while its window is in front, a clipboard that was withheld, and a
// paste the native side refused.
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { SCRIPTED_ANSWER, scriptNative } from "../ipc/scriptedNative";
import { PROMPT_DEFAULTS, type StoredPrompt } from "../shared/promptSchema";
import { renderWithClient, setUpPageTest } from "../shared/testing";
import { PromptApp } from "./PromptApp";
import type { PendingPrompt, StreamMessage } from "./types";

const FIX: StoredPrompt = { ...PROMPT_DEFAULTS, id: "p-fix", name: "Fix grammar", prompt: "Fix the grammar.", model: "gpt-5-mini", order: 0 };
const TONE: StoredPrompt = { ...PROMPT_DEFAULTS, id: "p-tone", name: "Friendly tone", prompt: "Make it friendly.", model: "gpt-4.1", order: 1 };
const NOT_PASTED = "The answer was not pasted: the window it belongs to did not take the focus. The answer is on the clipboard.";

let fake: FakeBridge;
let channels: string[];

beforeEach(() => {
  fake = setUpPageTest();
  channels = scriptNative(fake, { apiKey: "sk-test", files: { "prompts.json": { prompts: [FIX, TONE] } } }).state.streams;
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function renderPage() {
  renderWithClient(<PromptApp />);
  await waitFor(() => expect(fake.callsOf("plugin:event|listen")).toContainEqual(expect.objectContaining({ event: "rerun_prompt" })));
}
const open = (request: PendingPrompt) => act(async () => fake.emit("open_prompt", request));
const rerun = (promptId: string) => act(async () => fake.emit("rerun_prompt", { prompt_id: promptId }));
const send = (index: number, message: StreamMessage) => act(() => fake.send(channels[index], message));
const streamedTexts = () => fake.callsOf("stream_llm").map((call) => [call.promptTemplate, call.text]);

it("runs a pressed prompt on the text the window holds, and folds presses while a run is under way", async () => {
  await renderPage();
  await open({ prompt_id: "p-fix", source: "clipboard", content: "teh text" });
  await waitFor(() => expect(channels).toHaveLength(1));
  // Presses while the first run streams are part of it.
  for (let i = 0; i < 10; i++) await rerun("p-tone");
  expect(streamedTexts()).toEqual([["Fix the grammar.", "teh text"]]);

  send(0, { event: "Complete", data: { text: "the text", stats: SCRIPTED_ANSWER.stats } });
  await waitFor(() => expect(screen.getByText("Ready to copy")).toBeTruthy());
  await rerun("p-tone");
  await waitFor(() => expect(streamedTexts()).toEqual([["Fix the grammar.", "teh text"], ["Make it friendly.", "teh text"]]));
  expect(screen.getByText("Friendly tone")).toBeTruthy();
});

it("runs a pressed prompt on the text typed in the input view, and only chooses it when there is none", async () => {
  await renderPage();
  await open({ prompt_id: "", source: "manual", content: "" });
  await rerun("p-fix");
  await waitFor(() => expect(screen.getAllByRole("combobox").map((box) => box.textContent)).toContain("Fix grammar"));
  expect(fake.callsOf("stream_llm")).toEqual([]);

  fireEvent.change(screen.getByPlaceholderText("Enter your text here..."), { target: { value: "my own words" } });
  await rerun("p-tone");
  await waitFor(() => expect(streamedTexts()).toEqual([["Make it friendly.", "my own words"]]));
});

it("shows the input empty with the reason when the clipboard was withheld", async () => {
  await renderPage();
  await open({ prompt_id: "p-fix", source: "manual", content: "", notice: "The clipboard holds a password, so it was not used." });
  await waitFor(() => expect(screen.getByRole("status").textContent).toBe("The clipboard holds a password, so it was not used."));
  expect((screen.getByPlaceholderText("Enter your text here...") as HTMLTextAreaElement).value).toBe("");
  expect(fake.callsOf("stream_llm")).toEqual([]);
  // The next opening has no such line.
  await open({ prompt_id: "", source: "manual", content: "x" });
  await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
});

it("stays on its answer saying so when the paste was refused, and Enter still leaves", async () => {
  fake.on("simulate_paste_command", () => {
    throw NOT_PASTED;
  });
  await renderPage();
  await open({ prompt_id: "p-fix", source: "clipboard", content: "hi" });
  await waitFor(() => expect(channels).toHaveLength(1));
  send(0, { event: "Complete", data: { text: "Hi", stats: SCRIPTED_ANSWER.stats } });
  await waitFor(() => expect(screen.getByText("Ready to copy")).toBeTruthy());

  act(() => void fireEvent.keyDown(window, { key: "Enter", shiftKey: true }));
  await waitFor(() => expect(screen.getByText(NOT_PASTED)).toBeTruthy());
  expect(fake.callsOf("plugin:window|hide")).toEqual([]);
  expect(screen.getByTestId("answer").textContent).toBe("Hi");

  act(() => void fireEvent.keyDown(window, { key: "Enter" }));
  await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toEqual([{ label: "prompt" }]));
});
