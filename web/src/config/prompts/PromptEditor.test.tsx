import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../ipc/fakeBridge";
import type { StoredPrompt } from "../../shared/promptSchema";
import { scriptNative } from "../../ipc/scriptedNative";
import { renderPage, setUpConfigTest } from "../testing";
import { PromptEditor } from "./PromptEditor";
import { promptFormSchema, toFormValues } from "./promptForm";

let fake: FakeBridge;
beforeEach(() => {
  fake = setUpConfigTest();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const existing: StoredPrompt = {
  id: "p1",
  name: "Old",
  prompt: "Fix grammar",
  order: 0,
  shortcut: "CommandOrControl+G",
  provider: "openai",
  model: "gpt-3-retired",
  showDiff: true,
  useSelectedText: false,
  createdAt: 1_700_000_000_000,
  updatedAt: 1_700_000_000_000,
};

function showEditor(prompt?: StoredPrompt, adjust: () => void = () => {}) {
  const native = scriptNative(fake, { apiKey: "sk", files: { "prompts.json": { prompts: prompt ? [prompt] : [] } } });
  adjust();
  const onCreate = vi.fn();
  renderPage(<PromptEditor prompt={prompt} onCreate={onCreate} />);
  const storedPrompts = () => native.files.get("prompts.json")!.prompts as StoredPrompt[];
  return { onCreate, storedPrompts };
}

const nameField = () => screen.getByLabelText("Name") as HTMLInputElement;
const promptField = () => screen.getByLabelText("Prompt") as HTMLTextAreaElement;
const submit = (label = "Create Prompt") => fireEvent.click(screen.getByRole("button", { name: label }));

describe("promptFormSchema", () => {
  it("trims the texts, drops unknown members and names every failure", () => {
    const ok = promptFormSchema.safeParse({ ...toFormValues(), name: "  x  ", prompt: " do ", extra: 1 });
    expect(ok.success && ok.data).toEqual({ ...toFormValues(), name: "x", prompt: "do" });
    const bad = promptFormSchema.safeParse({ name: "   ", prompt: "", shortcut: 3, provider: "other", model: null, showDiff: "no", useSelectedText: 1 });
    expect(bad.success).toBe(false);
    const messages = Object.fromEntries(bad.error!.issues.map((i) => [i.path[0], i.message]));
    expect(messages).toEqual({
      name: "Name is required",
      prompt: "Prompt cannot be empty",
      shortcut: "Invalid input",
      provider: "Invalid input",
      model: "Invalid input",
      showDiff: "Invalid input",
      useSelectedText: "Invalid input",
    });
  });
});

describe("toFormValues", () => {
  it("gives the defaults for a new prompt", () => {
    expect(toFormValues()).toEqual({
      name: "Untitled Prompt",
      prompt: "",
      shortcut: "",
      provider: "openai",
      model: "gpt-5-nano",
      showDiff: false,
      useSelectedText: true,
    });
  });

  it("takes a stored prompt's values, replacing a model that is no longer offered", () => {
    expect(toFormValues(existing)).toEqual({
      name: "Old",
      prompt: "Fix grammar",
      shortcut: "CommandOrControl+G",
      provider: "openai",
      model: "gpt-5-nano",
      showDiff: true,
      useSelectedText: false,
    });
    expect(toFormValues({ ...existing, shortcut: null, model: "gpt-4.1", name: null as unknown as string }).shortcut).toBe("");
    expect(toFormValues({ ...existing, model: "gpt-4.1", name: null as unknown as string })).toMatchObject({ model: "gpt-4.1", name: "Untitled Prompt" });
  });
});

describe("PromptEditor", () => {
  it("keeps the form open with the errors and sends nothing while invalid, then validates as the user types", async () => {
    const { onCreate } = showEditor();
    fireEvent.change(nameField(), { target: { value: "   " } });
    submit();
    expect(await screen.findByText("Name is required")).toBeTruthy();
    expect(screen.getByText("Prompt cannot be empty")).toBeTruthy();
    expect(onCreate).not.toHaveBeenCalled();
    expect(fake.callsOf("plugin:store|set")).toHaveLength(0);
    fireEvent.change(nameField(), { target: { value: "Fine" } });
    await waitFor(() => expect(screen.queryByText("Name is required")).toBeNull());
  });

  it("creates a prompt from the trimmed values and closes at once", async () => {
    const { onCreate, storedPrompts } = showEditor();
    fireEvent.change(nameField(), { target: { value: "  Translate  " } });
    fireEvent.change(promptField(), { target: { value: " Into English " } });
    submit();
    await waitFor(() => expect(onCreate).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(storedPrompts()).toHaveLength(1));
    expect(storedPrompts()[0]).toMatchObject({
      name: "Translate",
      prompt: "Into English",
      model: "gpt-5-nano",
      provider: "openai",
      shortcut: "",
      showDiff: false,
      useSelectedText: true,
      order: 0,
    });
    expect(await screen.findByText("Successfully created the prompt.")).toBeTruthy();
  });

  it("saves an edited prompt whose model was retired under the fallback without a warning", async () => {
    const { storedPrompts } = showEditor(existing);
    expect(screen.getByRole("combobox").textContent).toContain("GPT-5 nano");
    fireEvent.change(nameField(), { target: { value: "New" } });
    submit("Update Prompt");
    expect(await screen.findByText("Successfully updated the prompt.")).toBeTruthy();
    expect(storedPrompts()[0]).toMatchObject({ id: "p1", name: "New", model: "gpt-5-nano", shortcut: "CommandOrControl+G" });
    expect(screen.queryByText(/is not available for/)).toBeNull();
    // The shortcut is registered again with the stored switch.
    expect(fake.callsOf("register_prompt_shortcut_command")).toEqual([{ promptId: "p1", shortcut: "CommandOrControl+G", useSelectedText: false }]);
  });

  it("reports a failed update in its toast", async () => {
    showEditor(existing);
    fake.on("plugin:store|set", () => {
      throw "disk full";
    });
    submit("Update Prompt");
    expect(await screen.findByText("Error updating the prompt.")).toBeTruthy();
  });

  it.each([
    ["a new prompt", undefined, "Create Prompt", "Created the prompt"],
    ["an edited prompt", existing, "Update Prompt", "Updated the prompt"],
  ])("says that %s was saved and names the shortcut that was refused", async (_name, prompt, button, saved) => {
    const { onCreate, storedPrompts } = showEditor(prompt, () =>
      fake.on("register_prompt_shortcut_command", () => {
        throw "control+KeyG is already registered";
      }),
    );
    fireEvent.change(nameField(), { target: { value: "Fix" } });
    fireEvent.change(promptField(), { target: { value: "x" } });
    if (!prompt) {
      fireEvent.focus(screen.getByPlaceholderText("Click to set shortcut"));
      fireEvent.keyDown(window, { code: "ControlLeft" });
      fireEvent.keyDown(window, { code: "ControlLeft" });
      fireEvent.keyDown(window, { code: "KeyG" });
      await waitFor(() => expect(screen.getByDisplayValue("Ctrl + G")).toBeTruthy());
      fireEvent.blur(screen.getByDisplayValue("Ctrl + G"));
    }
    submit(button);
    expect(await screen.findByText(`${saved}, but its shortcut Ctrl + G could not be registered: control+KeyG is already registered`)).toBeTruthy();
    expect(onCreate).toHaveBeenCalledTimes(1);
    expect(storedPrompts()).toHaveLength(1);
    expect(storedPrompts()[0]).toMatchObject({ name: "Fix", shortcut: "CommandOrControl+G" });
  });

  it("cuts a hand-written shortcut of any length in the refusal it shows", async () => {
    const garbage = "Ctrl+" + "x".repeat(100_000);
    showEditor({ ...existing, shortcut: garbage }, () =>
      fake.on("register_prompt_shortcut_command", ({ shortcut }) => {
        throw `Unknown key '${shortcut.slice(5)}'`;
      }),
    );
    submit("Update Prompt");
    const shown = await screen.findByText(/^Updated the prompt, but its shortcut Ctrl \+ x+… could not be registered: Unknown key 'x+…$/);
    expect(shown.textContent!.length).toBeLessThan(400);
  });

  it("clears the model when the chosen one is picked again, which fails the submit", async () => {
    const { onCreate } = showEditor();
    fireEvent.change(promptField(), { target: { value: "x" } });
    fireEvent.click(screen.getByRole("combobox"));
    fireEvent.click(await screen.findByRole("option", { name: /GPT-5 nano/ }));
    submit();
    expect(await screen.findByText("Invalid input")).toBeTruthy();
    expect(onCreate).not.toHaveBeenCalled();
  });

  it("shows the final prompt as it is typed", () => {
    showEditor();
    const preview = () => screen.getByText("Final prompt preview").nextElementSibling!.textContent;
    expect(preview()).toBe("…\n{clipboard}");
    fireEvent.change(promptField(), { target: { value: "Line 1\nLine 2" } });
    expect(preview()).toBe("Line 1\nLine 2\n{clipboard}");
    fireEvent.click(screen.getByRole("button", { name: "Hide preview" }));
    expect(screen.queryByText("Final prompt preview")).toBeNull();
    expect(screen.getByRole("button", { name: "Show preview" })).toBeTruthy();
  });

  it("says how Use Selected Text copies on this desktop", () => {
    showEditor();
    fireEvent.click(screen.getByRole("button", { name: "Advanced Options" }));
    expect(
      screen.getByText(
        "Automatically capture selected text when triggered via global shortcut (presses the window's copy key: Ctrl+C, or Ctrl+Shift+C in terminals; in xterm it reads the selection).",
      ),
    ).toBeTruthy();
    expect(document.body.textContent).not.toMatch(/Cmd|Command|⌘/);
  });

  it("enables Use Selected Text once the permission has answered", async () => {
    let answer: (value: boolean) => void = () => {};
    showEditor(undefined, () =>
      fake.on("plugin:macos-permissions|check_accessibility_permission", () => new Promise<boolean>((resolve) => (answer = resolve))),
    );
    await waitFor(() => expect(fake.callsOf("plugin:macos-permissions|check_accessibility_permission")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Advanced Options" }));
    const toggle = screen.getByRole("switch", { name: "Use Selected Text" }) as HTMLButtonElement;
    expect(toggle.disabled).toBe(true);
    answer(true);
    await waitFor(() => expect(toggle.disabled).toBe(false));
  });
});
