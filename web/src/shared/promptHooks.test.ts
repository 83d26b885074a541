import { act, cleanup, waitFor } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import type { ScriptedStore } from "../ipc/scriptedNative";
import { usePrompts } from "./promptHooks";
import type { StoredPrompt } from "./promptSchema";
import { setUpPromptsTest, storedPrompt as prompt } from "./promptTesting";
import { renderWithClient } from "./testing";

let fake: FakeBridge;
let stores: ScriptedStore;
let stored: () => StoredPrompt[];

beforeEach(() => {
  ({ fake, stores, stored } = setUpPromptsTest());
});

afterEach(cleanup);

describe("usePrompts", () => {
  function Probe({ onValue }: { onValue: (v: ReturnType<typeof usePrompts>) => void }) {
    onValue(usePrompts());
    return null;
  }

  it("rolls an optimistic delete back when the write fails", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0), prompt("b", 1)] });
    let hook!: ReturnType<typeof usePrompts>;
    renderWithClient(createElement(Probe, { onValue: (v) => (hook = v) }));
    await waitFor(() => expect(hook.prompts).toHaveLength(2));

    let releaseSet!: () => void;
    fake.on("plugin:store|set", () => new Promise((_resolve, reject) => (releaseSet = () => reject("disk full"))));
    let deletion!: Promise<unknown>;
    act(() => {
      deletion = hook.deletePrompt.mutateAsync("a").catch((e) => e);
    });
    await waitFor(() => expect(hook.prompts.map((p) => p.id)).toEqual(["b"]));
    await act(async () => {
      releaseSet();
      expect(await deletion).toBe("disk full");
    });
    await waitFor(() => expect(hook.prompts.map((p) => p.id)).toEqual(["a", "b"]));
  });

  it("keeps a created prompt whose shortcut was refused in the list, once", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0)] });
    fake.on("register_prompt_shortcut_command", () => {
      throw "alt+KeyF is already registered";
    });
    let hook!: ReturnType<typeof usePrompts>;
    renderWithClient(createElement(Probe, { onValue: (v) => (hook = v) }));
    await waitFor(() => expect(hook.prompts).toHaveLength(1));
    await act(() => hook.createPrompt.mutateAsync({ name: "Fix", shortcut: "Alt+F" }).catch(() => {}));
    await waitFor(() => expect(hook.prompts.map((p) => p.name)).toEqual(["A", "Fix"]));
    expect(stored()).toHaveLength(2);
  });

  it("shows an update at once and keeps what the store wrote", async () => {
    stores.files.set("prompts.json", { prompts: [prompt("a", 0), prompt("b", 1)] });
    let hook!: ReturnType<typeof usePrompts>;
    renderWithClient(createElement(Probe, { onValue: (v) => (hook = v) }));
    await waitFor(() => expect(hook.prompts).toHaveLength(2));
    await act(() => hook.updatePrompt.mutateAsync({ id: "b", updates: { showDiff: true } }));
    // The cache tells its views on a later turn.
    await waitFor(() => expect(hook.getPrompt("b")?.showDiff).toBe(true));
    expect(stored()[1].showDiff).toBe(true);
  });
});
