import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StoredPrompt } from "../../shared/promptSchema";
import { renderPage, setUpConfigTest } from "../testing";
import { PromptCard } from "./PromptCard";

const prompt: StoredPrompt = {
  id: "a",
  name: "Prompt a",
  prompt: "Do a",
  order: 0,
  shortcut: null,
  provider: "openai",
  model: "gpt-5-mini",
  showDiff: false,
  useSelectedText: true,
  createdAt: 0,
  updatedAt: 0,
};

beforeEach(() => {
  setUpConfigTest();
});
afterEach(cleanup);

function showCard() {
  const handlers = { onClick: vi.fn(), onDelete: vi.fn(), onMoveUp: vi.fn(), onMoveDown: vi.fn() };
  renderPage(<PromptCard prompt={prompt} {...handlers} />);
  const called = { Delete: handlers.onDelete, "Move up": handlers.onMoveUp, "Move down": handlers.onMoveDown };
  return { handlers, called };
}

describe("PromptCard's buttons", () => {
  // A double click's second click (detail 2) lands on whatever the first one put under the
  // pointer, after a deletion the next card's trash button. Keys give detail 0.
  it.each([
    ["Delete", 1, true],
    ["Delete", 2, false],
    ["Delete", 3, false],
    ["Delete", 0, true],
    ["Move up", 2, false],
    ["Move down", 2, false],
    ["Move down", 0, true],
  ] as const)("%s clicked with detail %d acts: %s", (name, detail, acts) => {
    const { handlers, called } = showCard();
    fireEvent.click(screen.getByRole("button", { name }), { detail });
    expect(called[name]).toHaveBeenCalledTimes(acts ? 1 : 0);
    // Neither click opens the editor.
    expect(handlers.onClick).not.toHaveBeenCalled();
  });

  it.each(["Move up", "Move down", "Delete"])("%s is named and shows its name as a tooltip", async (name) => {
    showCard();
    fireEvent.focus(screen.getByRole("button", { name }));
    expect((await screen.findByRole("tooltip")).textContent).toBe(name);
  });
});
