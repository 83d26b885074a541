import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ModelSelector, isModelSelectorShortcut } from "./ModelSelector";
import { MODELS } from "./models";
import { setUpPageTest } from "./testing";

beforeEach(() => {
  setUpPageTest();
});

afterEach(cleanup);

const trigger = () => screen.getAllByRole("combobox").find((e) => e.tagName === "BUTTON")!;
const optionLabels = () => screen.queryAllByRole("option").map((o) => o.textContent);

describe("ModelSelector", () => {
  it.each([
    ["gpt-5-mini", "GPT-5 mini", true],
    [undefined, "Select model...", false],
    ["gpt-9", "", false],
  ])("shows value %s as %j", (value, text, logo) => {
    render(<ModelSelector value={value} onChange={() => {}} />);
    expect(trigger().textContent).toBe(text);
    expect(screen.queryByAltText("OpenAI Logo") !== null).toBe(logo);
  });

  it("offers every model in order with the check on the selected one", async () => {
    render(<ModelSelector value="gpt-5-mini" onChange={() => {}} />);
    fireEvent.click(trigger());
    expect(optionLabels()).toEqual(MODELS.map((m) => m.label));
    const checked = screen.getAllByRole("option").filter((o) => o.querySelector("svg.opacity-100"));
    expect(checked.map((o) => o.textContent)).toEqual(["GPT-5 mini"]);
  });

  it("chooses a model, then answers null for the selected one, closing each time", async () => {
    const onChange = vi.fn();
    const onAfterChange = vi.fn();
    render(<ModelSelector value="gpt-5.1" onChange={onChange} onAfterChange={onAfterChange} />);
    fireEvent.click(trigger());
    fireEvent.click(screen.getByRole("option", { name: /GPT-5 nano/ }));
    expect(onChange).toHaveBeenLastCalledWith(MODELS[3]);
    expect(screen.queryByRole("option")).toBeNull();
    await vi.waitFor(() => expect(onAfterChange).toHaveBeenCalledTimes(1));
    fireEvent.click(trigger());
    fireEvent.click(screen.getByRole("option", { name: /GPT-5\.1/ }));
    expect(onChange).toHaveBeenLastCalledWith(null);
  });

  it.each([
    ["nano", ["GPT-5 nano"]],
    ["5 mini", ["GPT-5 mini"]],
    ["claude", []],
  ])("narrows the list for %j", async (search, expected) => {
    render(<ModelSelector onChange={() => {}} />);
    fireEvent.click(trigger());
    fireEvent.change(screen.getByPlaceholderText("Search model..."), { target: { value: search } });
    expect(optionLabels()).toEqual(expected);
    expect(screen.queryByText("No model found.") !== null).toBe(expected.length === 0);
  });

  it("opens on Ctrl or Cmd with Shift and the 7 key", () => {
    render(<ModelSelector onChange={() => {}} />);
    act(() => void fireEvent.keyDown(window, { key: "/", code: "Digit7", ctrlKey: true, shiftKey: true }));
    expect(trigger().getAttribute("aria-expanded")).toBe("true");
  });

  // WebKitGTK reports the Super key as "OSLeft"/"OSRight" and sets no `metaKey` while it is held.
  it("opens on Super with Shift and the 7 key as WebKitGTK reports them, and only while Super is held", () => {
    render(<ModelSelector onChange={() => {}} />);
    const expanded = () => trigger().getAttribute("aria-expanded");
    const press = (init: KeyboardEventInit) => act(() => void fireEvent.keyDown(window, init));
    const shift7 = { key: "&", code: "Digit7", shiftKey: true, metaKey: false };

    press({ key: "Super", code: "OSLeft" });
    act(() => void fireEvent.keyUp(window, { key: "Super", code: "OSLeft" }));
    press(shift7);
    expect(expanded()).toBe("false");

    press({ key: "Super", code: "OSRight" });
    // The window lost the focus with Super down: its release went elsewhere.
    act(() => void fireEvent.blur(window));
    press(shift7);
    expect(expanded()).toBe("false");

    press({ key: "Super", code: "OSLeft" });
    press({ key: "Shift", code: "ShiftLeft", shiftKey: true });
    press(shift7);
    expect(expanded()).toBe("true");
  });

  it.each([
    [{ key: "7", code: "Digit7", ctrlKey: true, shiftKey: true }, true],
    [{ key: "&", code: "Digit7", metaKey: true, shiftKey: true }, true],
    [{ key: "7", code: "Digit7", ctrlKey: true }, false],
    [{ key: "&", code: "Digit7", shiftKey: true }, false],
    [{ key: "8", code: "Digit8", ctrlKey: true, shiftKey: true }, false],
  ])("treats %j as the shortcut: %s", (init, expected) => {
    expect(isModelSelectorShortcut(new KeyboardEvent("keydown", init))).toBe(expected);
  });
});
