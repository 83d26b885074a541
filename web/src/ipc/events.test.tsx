import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NotificationAreaNotice } from "../config/shell/NotificationAreaNotice";
import { PromptApp } from "../prompt/PromptApp";
import { PROMPT_DEFAULTS, type StoredPrompt } from "../shared/promptSchema";
import { renderWithClient, setUpPageTest } from "../shared/testing";
import { ThemeProvider } from "../shared/ThemeProvider";
import { hasShapeOf, PAGE_EVENTS } from "./events";
import type { FakeBridge } from "./fakeBridge";
import { scriptNative } from "./scriptedNative";

const FIX: StoredPrompt = { ...PROMPT_DEFAULTS, id: "p-fix", name: "Fix grammar", prompt: "Fix the grammar.", model: "gpt-5-mini", order: 0 };

let fake: FakeBridge;

beforeEach(() => {
  fake = setUpPageTest();
  scriptNative(fake, { apiKey: "sk-test", files: { "prompts.json": { prompts: [FIX] } } });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// A small seeded generator, so that a failing value can be found again.
function randomSource(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = <T,>(items: readonly T[]): T => items[Math.floor(next() * items.length)];
  // Member names the listeners read, and some they do not.
  const names = ["prompt_id", "source", "content", "notice", "error", "theme", "payload", "__proto__", "length"];
  const texts = ["", "manual", "clipboard", "p-fix", "dark", "light", "system", "x".repeat(300), "\u0000\ud800"];
  const value = (depth: number): unknown => {
    switch (pick(depth > 2 ? ["null", "bool", "number", "text"] : ["null", "bool", "number", "text", "array", "record", "record"])) {
      case "null":
        return null;
      case "bool":
        return next() < 0.5;
      case "number":
        return pick([0, -1, 5, 1e308, -0, 3.5, Number.MAX_SAFE_INTEGER]);
      case "text":
        return pick(texts);
      case "array":
        return Array.from({ length: Math.floor(next() * 4) }, () => value(depth + 1));
      default: {
        const record: Record<string, unknown> = {};
        for (let i = Math.floor(next() * 5); i > 0; i--) record[pick(names)] = value(depth + 1);
        return record;
      }
    }
  };
  return () => JSON.parse(JSON.stringify(value(0)) ?? "null") as unknown;
}

async function renderPages() {
  renderWithClient(
    <ThemeProvider>
      <PromptApp />
      <NotificationAreaNotice />
    </ThemeProvider>,
  );
  await waitFor(() => {
    const listened = fake.callsOf("plugin:event|listen").map((call) => (call as { event: string }).event);
    for (const event of PAGE_EVENTS) expect(listened).toContain(event);
  });
}

// A real opening after the forged events: the page still shows it.
async function pageStillOpens() {
  const request = { prompt_id: "", source: "manual", content: "still here" };
  await act(async () => fake.emit("open_prompt", request));
  await waitFor(() => expect((screen.getByPlaceholderText("Enter your text here...") as HTMLTextAreaElement).value).toBe("still here"));
}

describe("events from the other page or the native side", () => {
  it.each([
    ["content a record", { prompt_id: "", source: "manual", content: {} }],
    ["content a number", { prompt_id: "", source: "manual", content: 5 }],
    ["prompt id a number", { prompt_id: 7, source: "clipboard", content: "x" }],
    ["source a list", { source: ["manual"], content: "x" }],
    ["error a record", { content: "", error: { text: "no" } }],
    ["a bare number", 5],
    ["a list", [{ content: "x" }]],
    ["a text", "open"],
  ])("refuses an open request with %s and goes on", async (_name, payload) => {
    await renderPages();
    await act(async () => fake.emit("open_prompt", payload));
    expect(console.error).toHaveBeenCalledWith('Failed to take a "open_prompt" event: its payload is not of the event\'s shape');
    await pageStillOpens();
  });

  it("refuses a pending request of the wrong shape taken at mount", async () => {
    fake.on("take_pending_prompt", () => ({ prompt_id: "p-fix", source: "clipboard", content: { text: "x" } }) as never);
    await renderPages();
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("Failed to take pending prompt: the answer is not an open request"));
    expect(fake.callsOf("stream_llm")).toEqual([]);
    await pageStillOpens();
  });

  it("survives random values on every event it listens to", async () => {
    await renderPages();
    const random = randomSource(20261217);
    for (let round = 0; round < 80; round++) {
      for (const event of PAGE_EVENTS) {
        const payload = random();
        // The check judges every value without throwing.
        expect(typeof hasShapeOf(event, payload)).toBe("boolean");
        await act(async () => fake.emit(event, payload));
      }
    }
    await pageStillOpens();
  }, 120_000);
});
