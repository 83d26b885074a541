import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { CLOSE_REQUESTED_EVENT } from "../platform/window";
import { PROMPT_DEFAULTS, type StoredPrompt } from "../shared/promptSchema";
import { PromptStore } from "../shared/promptStore";
import { renderWithClient, setUpPageTest } from "../shared/testing";
import { SCRIPTED_ANSWER, scriptNative, type ScriptedStore } from "../ipc/scriptedNative";
import { PromptApp } from "./PromptApp";
import type { PendingPrompt, StreamMessage } from "./types";

const FIX: StoredPrompt = { ...PROMPT_DEFAULTS, id: "p-fix", name: "Fix grammar", prompt: "Fix the grammar.", model: "gpt-5-mini", order: 0 };
const TONE: StoredPrompt = { ...PROMPT_DEFAULTS, id: "p-tone", name: "Friendly tone", prompt: "Make it friendly.", model: "gpt-4.1", order: 1 };
const STATS = SCRIPTED_ANSWER.stats;

let fake: FakeBridge;
let stores: ScriptedStore;
let slot: { pending: PendingPrompt | null };
// The channel of each stream_llm call, in call order.
let channels: string[];

beforeEach(() => {
  fake = setUpPageTest();
  const native = scriptNative(fake, { apiKey: "sk-test", files: { "prompts.json": { prompts: [FIX, TONE] } } });
  stores = native;
  slot = native.state;
  channels = native.state.streams;
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// Holds every later read of the store until the answer is called.
function holdStoreReads(): () => void {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  const get = fake.handlerOf("plugin:store|get")!;
  fake.on("plugin:store|get", async (args) => {
    await gate;
    return get(args);
  });
  return release;
}

async function renderPage() {
  const view = renderWithClient(<PromptApp />);
  await waitFor(() => expect(fake.callsOf("plugin:event|listen")).toContainEqual(expect.objectContaining({ event: "open_prompt" })));
  return view;
}

// As the native opener does: the request goes into the slot, then its event to the pages.
async function open(request: PendingPrompt) {
  slot.pending = request;
  await act(async () => fake.emit("open_prompt", request));
}

function send(index: number, message: StreamMessage) {
  act(() => fake.send(channels[index], message));
}

// The next frame, in which the page draws the pieces that came since the last one.
const drawn = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

const commandsIn = (names: string[]) => fake.calls.filter((c) => names.includes(c.cmd)).map((c) => c.cmd);
const textbox = () => screen.getByPlaceholderText("Enter your text here...") as HTMLTextAreaElement;
const answer = () => screen.getByTestId("answer").textContent;
const key = (k: string, init: KeyboardEventInit = {}) => act(() => void fireEvent.keyDown(window, { key: k, ...init }));

describe("opening", () => {
  it("shows a manual request's text for editing and runs nothing", async () => {
    await renderPage();
    await open({ prompt_id: "", source: "manual", content: "abc" });
    expect(textbox().value).toBe("abc");
    // Typing goes on after the captured text.
    await waitFor(() => expect(textbox().selectionStart).toBe(3));
    expect(document.activeElement).toBe(textbox());
    expect(screen.getAllByRole("combobox")[0].textContent).toBe("No prompt");
    expect(commandsIn(["stream_llm", "generate_llm"])).toEqual([]);
  });

  it("runs a clipboard request for a known prompt at once with its model and template", async () => {
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "teh text" });
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
    expect(fake.callsOf("stream_llm")[0]).toMatchObject({ apiKey: "sk-test", model: "gpt-5-mini", promptTemplate: "Fix the grammar.", text: "teh text" });
    expect(screen.getByText("Fix grammar")).toBeTruthy();
    expect(screen.getByTestId("status").textContent).toBe("Running…");
  });

  it("tells a run's progress once, one word for each change the user sees", async () => {
    await renderPage();
    await waitFor(() => expect(fake.callsOf("plugin:store|get")).toHaveLength(1));
    await act(async () => {});
    // The first frame drawn for the request already tells that it runs.
    let firstFrame = null as string | null;
    act(() => {
      slot.pending = { prompt_id: "p-fix", source: "clipboard", content: "teh text" };
      fake.emit("open_prompt", slot.pending);
      firstFrame = screen.getByTestId("status").textContent;
    });
    const seen = [firstFrame];
    const look = () => {
      seen.push(screen.getByTestId("status").textContent);
      // The status alone tells it: the regenerate button keeps its name.
      expect(screen.queryAllByText(/Running…|Streaming…/)).toHaveLength(1);
      expect(screen.getByRole("button", { name: "Regenerate" })).toBeTruthy();
    };
    await waitFor(() => expect(channels).toHaveLength(1));
    look();
    send(0, { event: "Token", data: { delta: "The " } });
    await drawn();
    look();
    send(0, { event: "Token", data: { delta: "text" } });
    await drawn();
    look();
    send(0, { event: "Complete", data: { text: "The text", stats: STATS } });
    await waitFor(() => expect(screen.getByTestId("status").textContent).toBe("Ready to copy"));
    expect(seen).toEqual(["Running…", "Running…", "Streaming…", "Streaming…"]);
  });

  it("shows the opener's refusal where the text would be, sends nothing, and closes at once with Escape", async () => {
    let restore!: () => void;
    fake.on("restore_previous_focus", () => new Promise((resolve) => (restore = () => resolve(null))));
    await renderPage();
    const refusal = "The selection is larger than 15 MiB: select less";
    await open({ prompt_id: "p-fix", source: "clipboard", content: "", error: refusal });
    expect(screen.getByText(refusal)).toBeTruthy();
    expect(textbox().value).toBe("");
    await act(async () => {});
    expect(commandsIn(["stream_llm", "generate_llm"])).toEqual([]);
    key("Escape");
    // Hidden without waiting for the focus to be handed back.
    await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toHaveLength(1));
    expect(screen.queryByText(refusal)).toBeNull();
    act(() => restore());
  });

  it("drops a clipboard request for a prompt the page does not know", async () => {
    await renderPage();
    await open({ prompt_id: "p-new", source: "clipboard", content: "captured" });
    await waitFor(() => expect(textbox().value).toBe(""));
    expect(screen.getAllByRole("combobox")[0].textContent).toBe("No prompt");
    expect(commandsIn(["stream_llm", "generate_llm"])).toEqual([]);
  });

  describe("with the list read again at opening", () => {
    const ADDED: StoredPrompt = { ...PROMPT_DEFAULTS, id: "p-added", name: "Summarise", prompt: "Summarise it.", model: "gpt-4.1", order: 2 };

    // Renders the page with the first list read, then adds a prompt to the store as the
    // configuration page would and holds every later read until released.
    async function pageWithHeldReads() {
      await renderPage();
      await waitFor(() => expect(fake.callsOf("plugin:store|get")).toHaveLength(1));
      await act(async () => {});
      const file = stores.files.get("prompts.json")!;
      (file.prompts as StoredPrompt[]).push(ADDED);
      const release = holdStoreReads();
      return () => act(async () => release());
    }

    it("runs a prompt created since the list was read once the new list is in", async () => {
      const release = await pageWithHeldReads();
      await open({ prompt_id: "p-added", source: "clipboard", content: "long text" });
      expect(screen.getByText("Waiting")).toBeTruthy();
      expect(fake.callsOf("stream_llm")).toEqual([]);
      await release();
      await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
      expect(fake.callsOf("stream_llm")[0]).toMatchObject({ model: "gpt-4.1", promptTemplate: "Summarise it.", text: "long text" });
      expect(screen.getByText("Summarise")).toBeTruthy();
    });

    it("runs a known prompt without waiting for the new list", async () => {
      const release = await pageWithHeldReads();
      await open({ prompt_id: "p-fix", source: "clipboard", content: "teh text" });
      await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
      expect(fake.callsOf("stream_llm")[0]).toMatchObject({ promptTemplate: "Fix the grammar.", text: "teh text" });
      await release();
    });
  });

  it("takes a request that waited for the page", async () => {
    fake.on("take_pending_prompt", () => ({ prompt_id: "p-tone", source: "clipboard", content: "hey" }));
    await renderPage();
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
    expect(fake.callsOf("stream_llm")[0]).toMatchObject({ model: "gpt-4.1", text: "hey" });
  });

  it("runs a request once: a page loaded anew after its web process ended does not run it again", async () => {
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "once" });
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
    await act(async () => {});
    cleanup();
    const takesBefore = fake.callsOf("take_pending_prompt").length;
    await renderPage();
    await waitFor(() => expect(fake.callsOf("take_pending_prompt").length).toBe(takesBefore + 1));
    await act(async () => {});
    expect(fake.callsOf("stream_llm")).toHaveLength(1);
    expect(screen.queryByText("Fix grammar")).toBeNull();
  });

  // The request taken at mount, then an equal event: its own late event (the slot is empty), or
  // a new press of the same shortcut on the same text (stored in the slot again).
  it.each([
    ["its own event arriving after the page listens runs nothing more", false, 1],
    ["a new press of the same shortcut on the same text runs again", true, 2],
  ])("a request taken at mount: %s", async (_name, storedAgain, runs) => {
    const request = { prompt_id: "p-tone", source: "clipboard", content: "hey" };
    slot.pending = request;
    await renderPage();
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
    send(0, { event: "Complete", data: { text: "Hi!", stats: STATS } });
    await waitFor(() => expect(screen.getByText("Ready to copy")).toBeTruthy());
    if (storedAgain) await open(request);
    else await act(async () => fake.emit("open_prompt", request));
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(runs));
    await act(async () => {});
    expect(fake.callsOf("stream_llm")).toHaveLength(runs);
    expect(slot.pending).toBeNull();
  });

  it("waits for the first prompt list, then runs exactly once", async () => {
    fake.on("take_pending_prompt", () => ({ prompt_id: "p-fix", source: "clipboard", content: "later" }));
    const release = holdStoreReads();
    renderWithClient(<PromptApp />);
    await waitFor(() => expect(screen.getByText("Waiting")).toBeTruthy());
    expect(fake.callsOf("stream_llm")).toEqual([]);
    await act(async () => release());
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
    await act(async () => {});
    expect(fake.callsOf("stream_llm")).toHaveLength(1);
  });

  it("drops a clipboard run still waiting when a manual request follows it", async () => {
    fake.on("take_pending_prompt", () => ({ prompt_id: "p-fix", source: "clipboard", content: "older capture" }));
    const release = holdStoreReads();
    renderWithClient(<PromptApp />);
    await waitFor(() => expect(screen.getByText("Waiting")).toBeTruthy());
    await open({ prompt_id: "", source: "manual", content: "newer text" });
    await act(async () => release());
    await waitFor(() => expect(textbox().value).toBe("newer text"));
    await act(async () => {});
    expect(commandsIn(["stream_llm", "generate_llm"])).toEqual([]);
  });

  it("shows only the failure box when the prompt list query fails", async () => {
    // The store module turns read failures into an empty list, so only a failing query shows it.
    vi.spyOn(PromptStore.prototype, "getAllPrompts").mockRejectedValue(new Error("boom"));
    renderWithClient(<PromptApp />);
    await waitFor(() => expect(screen.getByText("Failed to load prompts. Please reopen the prompt window.")).toBeTruthy());
  });
});

describe("generation", () => {
  async function startClipboardRun(content = "hello there") {
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content });
    await waitFor(() => expect(channels).toHaveLength(1));
  }

  it("streams tokens into the view and settles on the final text with stats", async () => {
    await startClipboardRun();
    send(0, { event: "Token", data: { delta: "Hel" } });
    await drawn();
    expect(answer()).toBe("Hel");
    send(0, { event: "Token", data: { delta: "" } });
    send(0, { event: "Token", data: { delta: "lo" } });
    await drawn();
    expect(answer()).toBe("Hello");
    send(0, { event: "Complete", data: { text: "Hello!", stats: STATS } });
    await waitFor(() => expect(screen.getByText("Ready to copy")).toBeTruthy());
    expect(answer()).toBe("Hello!");
    expect(screen.getByText("1,234 tokens · 2.3s")).toBeTruthy();
    send(0, { event: "Token", data: { delta: "late" } });
    expect(answer()).toBe("Hello!");
  });

  it("draws the pieces that came within a frame once, however many they are", async () => {
    await startClipboardRun();
    const mutations: number[] = [];
    const observer = new MutationObserver((records) => mutations.push(records.length));
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    try {
      act(() => {
        for (let i = 0; i < 2000; i++) fake.send(channels[0], { event: "Token", data: { delta: `${i} ` } });
      });
      await drawn();
      expect(answer()).toBe(Array.from({ length: 2000 }, (_, i) => `${i} `).join(""));
      await act(async () => {});
      // One drawing: the answer's first block, and the status word.
      expect(mutations.reduce((all, n) => all + n, 0)).toBeLessThan(10);
    } finally {
      observer.disconnect();
    }
  });

  // Counts the characters the page writes into text nodes, however it writes them.
  function countTextWrites(): { chars: number; restore: () => void } {
    const counter = { chars: 0, restore: () => {} };
    const wrapped: [object, string, PropertyDescriptor][] = [];
    const wrapSetter = (proto: object, name: string) => {
      const original = Object.getOwnPropertyDescriptor(proto, name)!;
      wrapped.push([proto, name, original]);
      Object.defineProperty(proto, name, {
        ...original,
        set(value: string | null) {
          if (this instanceof Text) counter.chars += value?.length ?? 0;
          original.set!.call(this, value);
        },
      });
    };
    wrapSetter(Node.prototype, "nodeValue");
    wrapSetter(Node.prototype, "textContent");
    wrapSetter(CharacterData.prototype, "data");
    const appendData = CharacterData.prototype.appendData;
    CharacterData.prototype.appendData = function (this: CharacterData, data: string) {
      counter.chars += data.length;
      appendData.call(this, data);
    };
    counter.restore = () => {
      for (const [proto, name, original] of wrapped) Object.defineProperty(proto, name, original);
      CharacterData.prototype.appendData = appendData;
    };
    return counter;
  }

  it("appends each piece to the page: what it writes grows with the answer, not with its square", async () => {
    await startClipboardRun();
    const piece = (i: number) => `${String(i).padStart(4, "0")} ${"word ".repeat(190)}${i % 5 === 4 ? "\n" : ""}`;
    const pieces = Array.from({ length: 300 }, (_, i) => piece(i));
    const whole = pieces.join("");
    const writes = countTextWrites();
    try {
      // A frame for every piece: each piece drawn on its own.
      for (const p of pieces) {
        send(0, { event: "Token", data: { delta: p } });
        await drawn();
      }
      expect(answer()).toBe(whole);
      expect(writes.chars).toBeLessThan(2 * whole.length);
      send(0, { event: "Complete", data: { text: whole, stats: STATS } });
      await waitFor(() => expect(screen.getByText("Ready to copy")).toBeTruthy());
      expect(answer()).toBe(whole);
      expect(writes.chars).toBeLessThan(2 * whole.length);
    } finally {
      writes.restore();
    }
    // Laid out in blocks, each ending at a line break but the last.
    const blocks = [...screen.getByTestId("answer").querySelectorAll("div")].map((b) => b.textContent ?? "");
    expect(blocks.length).toBeGreaterThan(3);
    for (const block of blocks.slice(0, -1)) expect(block.endsWith("\n")).toBe(true);
    // A long answer on a loaded machine: a bound only against a hang.
  }, 120_000);

  it("shows a final text other than the streamed one in its place", async () => {
    await startClipboardRun();
    send(0, { event: "Token", data: { delta: "draft" } });
    send(0, { event: "Complete", data: { text: "final words", stats: STATS } });
    await waitFor(() => expect(answer()).toBe("final words"));
  });

  it("falls back to a plain request with the same arguments when streaming is refused", async () => {
    await startClipboardRun();
    send(0, { event: "Token", data: { delta: "partial" } });
    send(0, { event: "Error", data: { error: "API error (403 Forbidden): {}" } });
    await waitFor(() => expect(screen.getByText("Plain answer")).toBeTruthy());
    expect(screen.getByText("Streaming was unavailable. Switched to standard response.")).toBeTruthy();
    const { onMessage: _channel, ...streamArgs } = fake.callsOf("stream_llm")[0] as Record<string, unknown>;
    expect(fake.callsOf("generate_llm")).toEqual([{ ...streamArgs, requestId: expect.any(String) }]);
  });

  it.each([
    ["a failed call itself", "Stream error: connection reset", true],
    ["a request failure", "Request failed: error sending request", false],
    ["another status", "API error (500 Internal Server Error): {}", false],
  ])("tests the fallback on %s", async (_name, errorText, fallsBack) => {
    fake.on("stream_llm", () => {
      throw errorText;
    });
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "x" });
    if (fallsBack) await waitFor(() => expect(screen.getByText("Plain answer")).toBeTruthy());
    else {
      await waitFor(() => expect(screen.getByText("Something went wrong")).toBeTruthy());
      expect(screen.getByText(errorText)).toBeTruthy();
      expect(textbox().value).toBe("x");
      expect(fake.callsOf("generate_llm")).toEqual([]);
    }
  });

  it.each([
    ["a service error event", "API error: overloaded"],
    ["a connection that broke off", "Request failed: reset"],
  ])("offers no partial text after %s", async (_name, errorText) => {
    await startClipboardRun();
    send(0, { event: "Token", data: { delta: "Half an answer" } });
    send(0, { event: "Error", data: { error: errorText } });
    await waitFor(() => expect(screen.getByText("Something went wrong")).toBeTruthy());
    expect(screen.getByText(errorText)).toBeTruthy();
    expect(screen.queryByText("Half an answer")).toBeNull();
    expect(screen.queryByRole("button", { name: "Copy & close" })).toBeNull();
    expect(textbox().value).toBe("hello there");
    key("Enter", { shiftKey: true });
    key("Enter");
    expect(commandsIn(["plugin:clipboard-manager|write_text", "simulate_paste_command"])).toEqual([]);
  });

  it.each([
    ["an error message", (index: number) => send(index, { event: "Error", data: { error: "The service said no" } }), "The service said no"],
    ["an empty completed answer", (index: number) => send(index, { event: "Complete", data: { text: "", stats: STATS } }), null],
  ])("keeps the captured text in the input view after %s, to be sent again", async (_name, end, failure) => {
    await startClipboardRun("the captured selection");
    end(0);
    await waitFor(() => expect(textbox().value).toBe("the captured selection"));
    if (failure) expect(screen.getByText(failure)).toBeTruthy();
    else {
      expect(screen.queryByText("Something went wrong")).toBeNull();
      expect(screen.getByRole("status").textContent).toBe("The service answered with an empty text.");
    }
    expect(screen.getByText("Fix grammar")).toBeTruthy();
    key("Enter", { ctrlKey: true });
    await waitFor(() => expect(channels).toHaveLength(2));
    expect(fake.callsOf("stream_llm")[1]).toMatchObject({ text: "the captured selection", promptTemplate: "Fix the grammar." });
    expect(screen.queryByText("Something went wrong")).toBeNull();
  });

  it("gives a failed manual run's text back to the text box with the failure", async () => {
    await renderPage();
    await open({ prompt_id: "", source: "manual", content: "typed words" });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(channels).toHaveLength(1));
    send(0, { event: "Error", data: { error: "API error (500 Internal Server Error): {}" } });
    await waitFor(() => expect(textbox().value).toBe("typed words"));
    expect(screen.getByText("API error (500 Internal Server Error): {}")).toBeTruthy();
  });

  it("uses only the plain request while streaming is off", async () => {
    stores.files.set("settings.json", { OPENAI_STREAMING_ENABLED: false });
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "x" });
    await waitFor(() => expect(screen.getByText("Plain answer")).toBeTruthy());
    expect(fake.callsOf("stream_llm")).toEqual([]);
    expect(fake.callsOf("generate_llm")).toHaveLength(1);
  });

  it("reads the streaming switch for every run: the first run after a switch uses the new value", async () => {
    await renderPage();
    const streamed: boolean[] = [];
    for (const enabled of [true, false, true, false]) {
      // As the settings page writes it into the store both pages share.
      stores.files.set("settings.json", { ...stores.files.get("settings.json"), OPENAI_STREAMING_ENABLED: enabled });
      const before = fake.callsOf("stream_llm").length;
      await open({ prompt_id: "p-fix", source: "clipboard", content: `run ${streamed.length}` });
      await waitFor(() => expect(fake.callsOf("stream_llm").length + fake.callsOf("generate_llm").length).toBe(streamed.length + 1));
      streamed.push(fake.callsOf("stream_llm").length > before);
    }
    expect(streamed).toEqual([true, false, true, false]);
  });

  it("asks for a key and sends nothing without one", async () => {
    fake.on("plugin:keyring|get_password", () => null);
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "x" });
    await waitFor(() => expect(screen.getByText("API Key is required")).toBeTruthy());
    expect(commandsIn(["stream_llm", "generate_llm"])).toEqual([]);
  });

  it("says that a manual run's answer was empty, with stats and no copy", async () => {
    await renderPage();
    await open({ prompt_id: "", source: "manual", content: "words" });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(channels).toHaveLength(1));
    send(0, { event: "Complete", data: { text: "", stats: STATS } });
    await waitFor(() => expect((screen.getByRole("button", { name: "Regenerate" }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.getByText("1,234 tokens · 2.3s")).toBeTruthy();
    expect(screen.getByTestId("status").textContent).toBe("Empty answer");
    expect(screen.getByRole("status").textContent).toBe("The service answered with an empty text.");
    expect((screen.getByRole("button", { name: "Copy & close" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("says that a plain request's answer was empty, back in the input view", async () => {
    stores.files.set("settings.json", { OPENAI_STREAMING_ENABLED: false });
    fake.on("generate_llm", () => ({ text: "", stats: STATS }));
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "captured" });
    await waitFor(() => expect(textbox().value).toBe("captured"));
    expect(screen.getByRole("status").textContent).toBe("The service answered with an empty text.");
  });

  it("cancels a streamed run before starting the next request's run", async () => {
    let answerCancel!: () => void;
    fake.on("cancel_llm", () => new Promise((resolve) => (answerCancel = () => resolve(null))));
    await startClipboardRun("first");
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
    await act(async () => {});
    await open({ prompt_id: "p-tone", source: "clipboard", content: "second" });
    expect(fake.callsOf("cancel_llm")).toEqual([{ requestId: "req-1" }]);
    expect(fake.callsOf("stream_llm")).toHaveLength(1);
    send(0, { event: "Error", data: { error: "Request cancelled" } });
    expect(screen.queryByText("Request cancelled")).toBeNull();
    await act(async () => answerCancel());
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(2));
    expect(fake.callsOf("stream_llm")[1]).toMatchObject({ text: "second", model: "gpt-4.1" });
    expect(fake.callsOf("cancel_llm")).toHaveLength(1);
  });

  it("keeps a run it could not stop out of the next run's answer and busy state", async () => {
    let answerFirst!: (id: string) => void;
    fake.on("stream_llm", (args) => {
      channels.push(args.onMessage);
      if (channels.length === 1) return new Promise((resolve) => (answerFirst = resolve));
      return "req-2";
    });
    await startClipboardRun("first");
    await open({ prompt_id: "p-tone", source: "clipboard", content: "second" });
    await waitFor(() => expect(channels).toHaveLength(2));
    expect(fake.callsOf("cancel_llm")).toEqual([]);

    send(1, { event: "Token", data: { delta: "New" } });
    send(0, { event: "Token", data: { delta: "OLD" } });
    act(() => answerFirst("req-1"));
    send(0, { event: "Complete", data: { text: "OLD DONE", stats: STATS } });
    await drawn();
    expect(answer()).toBe("New");
    expect(screen.getByText("Streaming…")).toBeTruthy();
    send(1, { event: "Complete", data: { text: "New answer", stats: STATS } });
    await waitFor(() => expect(answer()).toBe("New answer"));
  });
});

describe("leaving the page", () => {
  async function finishedAnswer(text = "Hi") {
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "hi" });
    await waitFor(() => expect(channels).toHaveLength(1));
    send(0, { event: "Complete", data: { text, stats: STATS } });
    await waitFor(() => expect(screen.getByText("Ready to copy")).toBeTruthy());
  }
  const exitCalls = () =>
    commandsIn(["plugin:clipboard-manager|write_text", "restore_previous_focus", "simulate_paste_command", "plugin:window|hide"]);

  it.each([
    ["Enter copies", {}, ["plugin:clipboard-manager|write_text", "restore_previous_focus", "plugin:window|hide"]],
    [
      "Shift+Enter pastes",
      { shiftKey: true },
      ["plugin:clipboard-manager|write_text", "restore_previous_focus", "simulate_paste_command", "plugin:window|hide"],
    ],
  ])("%s, then restores the focus and hides, in order", async (_name, mods, expected) => {
    await finishedAnswer();
    key("Enter", mods);
    await waitFor(() => expect(exitCalls()).toEqual(expected));
    expect(fake.callsOf("plugin:clipboard-manager|write_text")).toEqual([{ text: "Hi" }]);
    expect(fake.callsOf("plugin:window|hide")).toEqual([{ label: "prompt" }]);
    await waitFor(() => expect(screen.queryByText("Fix grammar")).toBeNull());
  });

  it.each([
    ["Escape", () => key("Escape")],
    ["Enter", () => key("Enter")],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Close" }))],
  ])("shows nothing of the answer any more when the window hides after %s", async (_name, leave) => {
    await finishedAnswer("The old answer");
    const shownAtHide: (string | null)[] = [];
    fake.on("plugin:window|hide", () => {
      shownAtHide.push(document.body.textContent);
      return null;
    });
    leave();
    await waitFor(() => expect(shownAtHide).toHaveLength(1));
    expect(shownAtHide[0]).not.toContain("The old answer");
    expect(shownAtHide[0]).not.toContain("Ready to copy");
  });

  it("stays open when the clipboard refuses the text", async () => {
    fake.on("plugin:clipboard-manager|write_text", () => {
      throw "clipboard busy";
    });
    await finishedAnswer();
    key("Enter", { shiftKey: true });
    await waitFor(() => expect(fake.callsOf("plugin:clipboard-manager|write_text")).toHaveLength(1));
    await act(async () => {});
    expect(exitCalls()).toEqual(["plugin:clipboard-manager|write_text"]);
    expect(screen.getByText("Hi")).toBeTruthy();
  });

  it("still pastes and hides when the focus cannot be restored", async () => {
    fake.on("restore_previous_focus", () => {
      throw "No previous window to restore";
    });
    await finishedAnswer();
    key("Enter", { shiftKey: true });
    await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toHaveLength(1));
    expect(console.error).toHaveBeenCalledWith("Failed to restore previous focus:", "No previous window to restore");
    expect(fake.callsOf("simulate_paste_command")).toHaveLength(1);
  });

  it("copies the partial text of a running stream and cancels it", async () => {
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "hi" });
    await waitFor(() => expect(channels).toHaveLength(1));
    await act(async () => {});
    send(0, { event: "Token", data: { delta: "So far" } });
    await drawn();
    key("Enter");
    await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toHaveLength(1));
    expect(fake.callsOf("plugin:clipboard-manager|write_text")).toEqual([{ text: "So far" }]);
    expect(fake.callsOf("cancel_llm")).toEqual([{ requestId: "req-1" }]);
  });

  it.each([
    ["streaming is off", false],
    ["it is the fallback of a refused stream", true],
  ])("ends a running plain request on Escape by the id it was sent with, when %s", async (_name, streamFirst) => {
    stores.files.set("settings.json", { OPENAI_STREAMING_ENABLED: streamFirst });
    const running = new Map<string, (failure: string) => void>();
    fake.on("generate_llm", ({ requestId }) => new Promise((_resolve, reject) => running.set(requestId, reject)));
    fake.on("cancel_llm", ({ requestId }) => {
      const end = running.get(requestId);
      if (!end) throw "Request not found";
      end("Request cancelled");
      return null;
    });
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "hi" });
    if (streamFirst) {
      await waitFor(() => expect(channels).toHaveLength(1));
      await act(async () => {});
      send(0, { event: "Error", data: { error: "API error (403 Forbidden): {}" } });
    }
    await waitFor(() => expect(fake.callsOf("generate_llm")).toHaveLength(1));
    const { requestId } = fake.callsOf("generate_llm")[0] as { requestId: string };
    expect(requestId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    key("Escape");
    await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toHaveLength(1));
    expect(fake.callsOf("cancel_llm")).toEqual([{ requestId }]);
    expect(console.error).not.toHaveBeenCalled();
  });

  it("ends the visit on a close request of the window: the stream is cancelled, the state reset", async () => {
    await renderPage();
    await waitFor(() => expect(fake.callsOf("plugin:event|listen")).toContainEqual(expect.objectContaining({ event: CLOSE_REQUESTED_EVENT })));
    await open({ prompt_id: "p-fix", source: "clipboard", content: "hi" });
    await waitFor(() => expect(channels).toHaveLength(1));
    await act(async () => {});
    send(0, { event: "Token", data: { delta: "So far" } });
    await act(async () => fake.emit(CLOSE_REQUESTED_EVENT, null));
    await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toEqual([{ label: "prompt" }]));
    expect(fake.callsOf("cancel_llm")).toEqual([{ requestId: "req-1" }]);
    expect(commandsIn(["plugin:clipboard-manager|write_text", "simulate_paste_command"])).toEqual([]);
    expect(screen.queryByText("So far")).toBeNull();

    // A late piece of the cancelled stream shows nowhere; the next visit starts empty.
    send(0, { event: "Token", data: { delta: " and more" } });
    await open({ prompt_id: "", source: "manual", content: "" });
    expect(textbox().value).toBe("");
    expect(screen.getAllByRole("combobox")[0].textContent).toBe("No prompt");
    expect(screen.queryByText(/So far/)).toBeNull();
  });

  it("closes with the button without restoring the focus, and with Escape restoring it", async () => {
    await finishedAnswer();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toHaveLength(1));
    expect(fake.callsOf("restore_previous_focus")).toEqual([]);

    await open({ prompt_id: "", source: "manual", content: "draft" });
    fireEvent.keyDown(textbox(), { key: "Escape" });
    await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toHaveLength(2));
    expect(fake.callsOf("restore_previous_focus")).toHaveLength(1);
  });

  describe("while the focus goes back", () => {
    // Holds restore_previous_focus until released.
    function holdFocusRestore() {
      let release!: () => void;
      const gate = new Promise<void>((resolve) => (release = resolve));
      fake.on("restore_previous_focus", async () => {
        await gate;
        return null;
      });
      return () => act(async () => release());
    }

    async function streaming() {
      await renderPage();
      await open({ prompt_id: "p-fix", source: "clipboard", content: "hi" });
      await waitFor(() => expect(channels).toHaveLength(1));
      await act(async () => {});
      send(0, { event: "Token", data: { delta: "So far" } });
      await drawn();
    }

    async function typing() {
      await renderPage();
      await open({ prompt_id: "", source: "manual", content: "draft" });
    }

    const draftShown = () => (screen.queryByPlaceholderText("Enter your text here...") as HTMLTextAreaElement | null)?.value === "draft";
    const answerShown = () => screen.queryByText("So far") !== null;

    // Each way out: how the visit looks, how it is left, and how the focus is handed back: waited
    // for before the window hides, asked for without waiting (the text box's Escape), or not at all.
    it.each([
      ["Escape in the text box", typing, () => fireEvent.keyDown(textbox(), { key: "Escape" }), "asked", draftShown],
      ["Escape in the result view", streaming, () => key("Escape"), "awaited", answerShown],
      ["the close button", streaming, () => fireEvent.click(screen.getByRole("button", { name: "Close" })), "none", answerShown],
      ["a close request", streaming, () => fake.emit(CLOSE_REQUESTED_EVENT, null), "none", answerShown],
    ] as const)("%s: the focus is handed back as that way out does, then the run stops once and the window hides", async (_name, visit, leave, focus, shown) => {
      const release = holdFocusRestore();
      await visit();
      await act(async () => leave());
      if (focus === "awaited") {
        expect(fake.callsOf("restore_previous_focus")).toHaveLength(1);
        expect(fake.callsOf("plugin:window|hide")).toEqual([]);
        expect(shown()).toBe(true);
        await release();
      }
      await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toEqual([{ label: "prompt" }]));
      expect(fake.callsOf("restore_previous_focus")).toHaveLength(focus === "none" ? 0 : 1);
      expect(fake.callsOf("cancel_llm")).toEqual(visit === streaming ? [{ requestId: "req-1" }] : []);
      expect(shown()).toBe(false);
      await release();
    });

    it("keeps the window for an open request that came meanwhile", async () => {
      const release = holdFocusRestore();
      await streaming();
      key("Escape");
      await open({ prompt_id: "", source: "manual", content: "next text" });
      await release();
      await act(async () => {});
      expect(fake.callsOf("plugin:window|hide")).toEqual([]);
      expect(textbox().value).toBe("next text");
    });
  });

  it("keeps the model choice across a visit but resets the prompt and text", async () => {
    await renderPage();
    await open({ prompt_id: "p-tone", source: "clipboard", content: "x" });
    await waitFor(() => expect(channels).toHaveLength(1));
    key("Escape");
    await waitFor(() => expect(fake.callsOf("plugin:window|hide")).toHaveLength(1));
    await open({ prompt_id: "", source: "manual", content: "" });
    const [promptButton, modelButton] = screen.getAllByRole("combobox");
    expect(promptButton.textContent).toBe("No prompt");
    expect(modelButton.textContent).toBe("GPT-4.1");
    expect(textbox().value).toBe("");
  });
});

describe("input view", () => {
  it("sends the edited text as a manual run with the chosen model", async () => {
    await renderPage();
    await open({ prompt_id: "", source: "manual", content: "" });
    const send = screen.getByRole("button", { name: "Send" }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.change(textbox(), { target: { value: "  my words " } });
    key("Enter", { ctrlKey: true });
    await waitFor(() => expect(fake.callsOf("stream_llm")).toHaveLength(1));
    expect(fake.callsOf("stream_llm")[0]).toMatchObject({ text: "  my words ", model: "gpt-5.1", promptTemplate: "" });
    expect(screen.getByText("Input")).toBeTruthy();
  });

  it("picks prompts from the keyboard", async () => {
    await renderPage();
    await open({ prompt_id: "", source: "manual", content: "text" });
    const promptButton = () => screen.getAllByRole("combobox")[0].textContent;
    key("Tab", { shiftKey: true });
    expect(promptButton()).toBe("Fix grammar");
    key("2", { ctrlKey: true });
    expect(promptButton()).toBe("Friendly tone");
    expect(screen.getAllByRole("combobox")[1].textContent).toBe("GPT-4.1");
    key("0", { ctrlKey: true });
    expect(promptButton()).toBe("No prompt");
  });

  // The popover hands the focus back to its button as it closes, on a later turn: the text box
  // must hold it once every turn already queued has run.
  const laterTurns = () => act(async () => {
    for (let turn = 0; turn < 3; turn++) await new Promise((next) => setTimeout(next, 0));
  });

  it.each([
    ["the prompt selector", "click", 0, "p-tone", "Friendly tone"],
    ["the prompt selector", "Enter", 0, "p-tone", "Friendly tone"],
    ["the model selector", "click", 1, "gpt-4.1", "GPT-4.1"],
    ["the model selector", "Enter", 1, "gpt-4.1", "GPT-4.1"],
  ])("gives the focus back to the text box after a choice in %s (by %s)", async (_name, how, index, value, label) => {
    await renderPage();
    await open({ prompt_id: "", source: "manual", content: "text" });
    const button = () => screen.getAllByRole("combobox")[index];
    fireEvent.click(button());
    const search = await waitFor(() => {
      const field = document.querySelector("[cmdk-input]");
      expect(field).not.toBeNull();
      return field as HTMLInputElement;
    });
    if (how === "click") {
      fireEvent.click(await waitFor(() => screen.getByRole("option", { name: new RegExp(label) })));
    } else {
      fireEvent.change(search, { target: { value } });
      await waitFor(() => expect(screen.getByRole("option", { name: new RegExp(label) }).getAttribute("aria-selected")).toBe("true"));
      fireEvent.keyDown(search, { key: "Enter" });
    }
    await waitFor(() => expect(button().textContent).toContain(label));
    await waitFor(() => expect(document.querySelector("[cmdk-root]")).toBeNull());
    await laterTurns();
    expect(document.activeElement).toBe(textbox());
  });

  it("regenerates a manual run as manual with r", async () => {
    await renderPage();
    await open({ prompt_id: "", source: "manual", content: "again" });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(channels).toHaveLength(1));
    send(0, { event: "Complete", data: { text: "Done", stats: STATS } });
    await waitFor(() => expect(screen.getByText("Ready to copy")).toBeTruthy());
    key("r");
    await waitFor(() => expect(channels).toHaveLength(2));
    expect(fake.callsOf("stream_llm")[1]).toMatchObject({ text: "again" });
    key("r");
    await act(async () => {});
    expect(channels).toHaveLength(2);
  });
});

describe("word diff switch", () => {
  it("stores the switch in the chosen prompt and shows the diff once the run is done", async () => {
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "foo bar" });
    await waitFor(() => expect(channels).toHaveLength(1));
    send(0, { event: "Complete", data: { text: "foo baz", stats: STATS } });
    await waitFor(() => expect(screen.getByText("Ready to copy")).toBeTruthy());
    fireEvent.click(screen.getByRole("switch"));
    await waitFor(() => expect((stores.files.get("prompts.json")!.prompts as StoredPrompt[])[0].showDiff).toBe(true));
    const parts = Array.from(screen.getByTestId("answer").querySelectorAll("[data-diff]")).map((s) => [s.getAttribute("data-diff"), s.textContent]);
    expect(parts).toEqual([
      ["unchanged", "foo "],
      ["removed", "bar"],
      ["added", "baz"],
    ]);
  });

  it("renders model markup as text", async () => {
    await renderPage();
    await open({ prompt_id: "p-fix", source: "clipboard", content: "x" });
    await waitFor(() => expect(channels).toHaveLength(1));
    send(0, { event: "Complete", data: { text: "<img src=x onerror=alert(1)><b>bold</b>", stats: STATS } });
    await waitFor(() => expect(answer()).toBe("<img src=x onerror=alert(1)><b>bold</b>"));
    expect(screen.getByTestId("answer").querySelector("img, b")).toBeNull();
  });
});
