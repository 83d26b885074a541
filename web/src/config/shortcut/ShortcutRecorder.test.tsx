import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../ipc/fakeBridge";
// The page tests' time bounds: the first render of a file can take seconds on a loaded machine.
import "../testing";
import { ShortcutRecorder } from "./ShortcutRecorder";

function setup(value: string | null = null, holderOf?: (accelerator: string) => string | null) {
  const onChange = vi.fn();
  render(<ShortcutRecorder value={value} onChange={onChange} holderOf={holderOf} />);
  const field = screen.getByRole("textbox") as HTMLInputElement;
  return { onChange, field };
}

const down = (code: string) => fireEvent.keyDown(document, { code });
const up = (code: string) => fireEvent.keyUp(document, { code });
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

let bridge: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("ShortcutRecorder", () => {
  it("remembers a first modifier silently and commits a complete combination 300 ms later", () => {
    const { onChange, field } = setup();
    fireEvent.click(field);
    down("ControlLeft");
    expect(field.value).toBe("Press keys...");
    down("ControlLeft"); // auto-repeat
    expect(field.value).toBe("Ctrl");
    down("ShiftLeft");
    expect(field.value).toBe("Ctrl + Shift");
    down("KeyK");
    expect(field.value).toBe("Ctrl + Shift + K");
    wait(299);
    expect(onChange).not.toHaveBeenCalled();
    wait(1);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith("CommandOrControl+Shift+K");
    expect(field.value).toBe("");
  });

  it("keeps the first-pressed order of modifiers and puts them before the key", () => {
    const { onChange, field } = setup();
    fireEvent.focus(field);
    down("ShiftLeft");
    down("ControlRight");
    down("KeyK");
    wait(300);
    expect(onChange).toHaveBeenLastCalledWith("Shift+CommandOrControl+K");

    fireEvent.click(field);
    down("KeyK");
    down("ControlLeft");
    wait(300);
    expect(onChange).toHaveBeenLastCalledWith("CommandOrControl+K");
  });

  it("records at most three modifiers and one key, and Control with Meta once", () => {
    const { onChange, field } = setup();
    fireEvent.click(field);
    for (const code of ["ControlLeft", "AltLeft", "ShiftLeft", "MetaLeft", "KeyA", "KeyB"]) down(code);
    wait(300);
    expect(onChange).toHaveBeenLastCalledWith("CommandOrControl+Alt+Shift+A");

    fireEvent.click(field);
    for (const code of ["MetaLeft", "ControlLeft", "KeyA"]) down(code);
    wait(300);
    expect(onChange).toHaveBeenLastCalledWith("CommandOrControl+A");
  });

  // What WebKitGTK reports for the Super key (seen through real X key events): its own key-down
  // with `code` "OSLeft" or "OSRight", and no `metaKey` on it or on the keys pressed with it.
  it.each([
    [["OSLeft", "KeyK"], "CommandOrControl+K"],
    [["OSRight", "ShiftLeft", "Digit7"], "CommandOrControl+Shift+7"],
    [["ControlLeft", "OSLeft", "KeyA"], "CommandOrControl+A"],
  ])("records the Super key as WebKitGTK reports it: %j gives %s", (codes, text) => {
    const { onChange, field } = setup();
    fireEvent.click(field);
    for (const code of codes) fireEvent.keyDown(document, { code, key: code.startsWith("OS") ? "Super" : undefined, metaKey: false });
    wait(300);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith(text);
  });

  it("pauses the global shortcuts while it records and resumes them however recording ends", () => {
    const { field } = setup();
    const pauses = () => bridge.calls.map((c) => c.cmd).filter((cmd) => cmd.endsWith("_shortcuts_command"));
    const ends: [string, () => void][] = [
      ["commit", () => {
        down("ControlLeft");
        down("KeyK");
        wait(300);
      }],
      ["blur", () => fireEvent.blur(field)],
      ["unmount", () => cleanup()],
    ];
    for (const [how, end] of ends) {
      bridge.calls.length = 0;
      fireEvent.click(field);
      expect(pauses()).toEqual(["pause_shortcuts_command"]);
      end();
      expect(pauses(), how).toEqual(["pause_shortcuts_command", "resume_shortcuts_command"]);
    }
  });

  it("refuses a combination another holds, naming the holder, and keeps the value", () => {
    const holderOf = vi.fn((text: string) => (text === "CommandOrControl+Shift+G" ? 'the prompt "Fix grammar"' : null));
    const { onChange, field } = setup("Alt+Q", holderOf);
    fireEvent.click(field);
    for (const code of ["ControlLeft", "ShiftLeft", "KeyG"]) down(code);
    wait(300);
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toBe('Ctrl + Shift + G is already used by the prompt "Fix grammar". Press another combination.');
    expect(field.value).toBe("Alt + Q");

    // Recording again puts the refusal away; a free combination goes through.
    fireEvent.click(field);
    expect(screen.queryByRole("alert")).toBeNull();
    for (const code of ["ControlLeft", "KeyH"]) down(code);
    wait(300);
    expect(onChange).toHaveBeenCalledWith("CommandOrControl+H");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("never changes the list on a release", () => {
    const { onChange, field } = setup();
    fireEvent.click(field);
    down("KeyK");
    up("KeyK");
    down("ControlLeft");
    expect(field.value).toBe("K");
    wait(1000);
    expect(onChange).not.toHaveBeenCalled();
    down("KeyL");
    wait(300);
    expect(onChange).toHaveBeenCalledWith("CommandOrControl+L");
  });

  it("postpones the commit while a key repeats", () => {
    const { onChange, field } = setup();
    fireEvent.click(field);
    down("ControlLeft");
    down("KeyJ");
    wait(200);
    down("KeyJ");
    wait(200);
    expect(onChange).not.toHaveBeenCalled();
    wait(100);
    expect(onChange).toHaveBeenCalledWith("CommandOrControl+J");
  });

  it.each([
    ["Digit1", "CommandOrControl+1"],
    ["Numpad1", "CommandOrControl+Num1"],
    ["ArrowLeft", "CommandOrControl+Left"],
    ["Space", "CommandOrControl+Space"],
    ["Escape", "CommandOrControl+Escape"],
    ["Tab", "CommandOrControl+Tab"],
  ])("names %s by its position", (code, text) => {
    const { onChange, field } = setup();
    fireEvent.click(field);
    down("ControlLeft");
    down(code);
    wait(300);
    expect(onChange).toHaveBeenCalledWith(text);
  });

  it.each(["CapsLock", "NumLock", "IntlRo", "Lang1", "Fn"])("swallows %s, which no shortcut can use, says so and keeps the combination", (code) => {
    const { onChange, field } = setup();
    fireEvent.click(field);
    down("ControlLeft");
    down(code);
    expect(field.value).toBe("Press keys...");
    expect(screen.getByRole("alert").textContent).toBe(`${code} cannot be part of a shortcut. Press another combination.`);
    down("KeyK");
    expect(screen.queryByRole("alert")).toBeNull();
    wait(300);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith("CommandOrControl+K");
  });

  // GTK's input method takes Ctrl+Shift+U for its Unicode entry: the page gets a key-down
  // named "Unidentified", with that code or none.
  it.each([
    ["no code", { key: "Unidentified" }],
    ["the code Unidentified", { code: "Unidentified", key: "Unidentified", keyCode: 229 }],
  ])("says why it records nothing for a key with %s, and takes the next combination", (_, event) => {
    const { onChange, field } = setup();
    fireEvent.click(field);
    down("ControlLeft");
    down("ShiftLeft");
    fireEvent.keyDown(document, { ctrlKey: true, shiftKey: true, ...event });
    expect(field.value).toBe("Ctrl + Shift");
    expect(screen.getByRole("alert").textContent).toBe(
      "The recorder could not tell which key that was: the system's input method may have taken it. Press another combination.",
    );
    wait(1000);
    expect(onChange).not.toHaveBeenCalled();
    // Still recording: the notice stays until the keys make a combination.
    up("ShiftLeft");
    up("ControlLeft");
    down("AltLeft");
    expect(screen.getByRole("alert")).toBeTruthy();
    down("KeyK");
    expect(screen.queryByRole("alert")).toBeNull();
    wait(300);
    expect(onChange).toHaveBeenCalledWith("Alt+K");
  });

  it("suppresses the default action and other listeners while recording, and listens only then", () => {
    const { field } = setup();
    const outside = vi.fn();
    document.addEventListener("keydown", outside);
    const idle = new KeyboardEvent("keydown", { code: "Tab", cancelable: true, bubbles: true });
    document.dispatchEvent(idle);
    expect(idle.defaultPrevented).toBe(false);
    expect(outside).toHaveBeenCalledTimes(1);

    fireEvent.click(field);
    const recorded = new KeyboardEvent("keydown", { code: "Tab", cancelable: true, bubbles: true });
    document.dispatchEvent(recorded);
    expect(recorded.defaultPrevented).toBe(true);
    expect(outside).toHaveBeenCalledTimes(1);
    // Events without a code (from some input methods) pass untouched.
    const noCode = new KeyboardEvent("keydown", { key: "a", cancelable: true, bubbles: true });
    document.dispatchEvent(noCode);
    expect(noCode.defaultPrevented).toBe(false);
    document.removeEventListener("keydown", outside);
  });

  it("commits a complete list at once on blur and cancels an incomplete one", () => {
    const { onChange, field } = setup("CommandOrControl+Q");
    fireEvent.click(field);
    down("KeyK");
    fireEvent.blur(field);
    expect(onChange).not.toHaveBeenCalled();
    expect(field.value).toBe("Ctrl + Q");

    fireEvent.click(field);
    fireEvent.blur(field);
    expect(onChange).not.toHaveBeenCalled();

    fireEvent.click(field);
    down("AltLeft");
    down("AltLeft");
    down("KeyP");
    fireEvent.blur(field);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith("Alt+P");
    wait(300);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("shows the stored value and clears it with null", () => {
    const { onChange, field } = setup("Ctrl+Alt+X");
    expect(field.value).toBe("Ctrl + Alt + X");
    fireEvent.click(screen.getByRole("button", { name: "Clear shortcut" }));
    expect(onChange).toHaveBeenCalledWith(null);
  });

  it("hides the clear button while recording and without a value", () => {
    const { field } = setup("CommandOrControl+K");
    fireEvent.click(field);
    expect(screen.queryByRole("button")).toBeNull();
    cleanup();
    setup(null);
    expect(screen.queryByRole("button")).toBeNull();
    expect((screen.getByRole("textbox") as HTMLInputElement).placeholder).toBe("Click to set shortcut");
  });

  it("drops its listeners and pending commit when unmounted", () => {
    const onChange = vi.fn();
    const { unmount } = render(<ShortcutRecorder value={null} onChange={onChange} />);
    fireEvent.click(screen.getByRole("textbox"));
    down("ControlLeft");
    down("KeyK");
    unmount();
    wait(300);
    expect(onChange).not.toHaveBeenCalled();
    const after = new KeyboardEvent("keydown", { code: "KeyA", cancelable: true });
    document.dispatchEvent(after);
    expect(after.defaultPrevented).toBe(false);
  });
});
