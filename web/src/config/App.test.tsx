import { QueryClient } from "@tanstack/react-query";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { App } from "./App";
import { PROVIDER_LINKS } from "./links";
import { renderWithClient } from "../shared/testing";
import { credential, scriptNative } from "../ipc/scriptedNative";
import { setUpConfigTest } from "./testing";

const RELEASE = { rid: 1, currentVersion: "1.1.1", version: "1.2.0", date: null, body: null, rawJson: {} };

let fake: FakeBridge;
beforeEach(() => {
  fake = setUpConfigTest();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const keyField = () => screen.getByLabelText("OpenAI API Key") as HTMLInputElement;
const continueButton = () => screen.getByRole("button", { name: /Continue/ }) as HTMLButtonElement;

describe("App screens", () => {
  it("asks for a key on first use and switches to the prompts once one is saved as typed", async () => {
    const native = scriptNative(fake);
    renderWithClient(<App />);
    expect(screen.getByText("Loading...")).toBeTruthy();
    expect(await screen.findByText("Welcome to Marrowquill")).toBeTruthy();
    expect(document.activeElement).toBe(keyField());
    // Says where the key goes: the keyring, and the provider with every request.
    expect(screen.getByText("Your API key is stored in your system's keyring and is only sent to OpenAI with your requests.")).toBeTruthy();
    expect(continueButton().disabled).toBe(true);

    fireEvent.change(keyField(), { target: { value: "   " } });
    expect(continueButton().disabled).toBe(true);
    fireEvent.change(keyField(), { target: { value: "  sk-proj-abc " } });
    // Enter in the field saves nothing: it is not part of a form.
    fireEvent.keyDown(keyField(), { key: "Enter" });
    expect(fake.callsOf("plugin:keyring|set_password")).toHaveLength(0);

    fireEvent.click(continueButton());
    expect(await screen.findByRole("heading", { name: "Prompts" })).toBeTruthy();
    expect(native.state.keys.get(credential("openai"))).toBe("  sk-proj-abc ");
    expect(fake.callsOf("plugin:keyring|set_password")).toEqual([{ service: "openai", user: "marrow_quill", password: "  sk-proj-abc " }]);
    expect(await screen.findByText("Successfully saved API Key")).toBeTruthy();
  });

  it("keeps a blank stored key on the onboarding screen, in the field", async () => {
    scriptNative(fake, { apiKey: "   " });
    renderWithClient(<App />);
    await screen.findByText("Welcome to Marrowquill");
    expect(keyField().value).toBe("   ");
    expect(screen.queryByText("Something went wrong trying to fetch the encrypted API Key")).toBeNull();
  });

  it("shows the error box when the key cannot be read, and still saves a new one", async () => {
    scriptNative(fake);
    const read = fake.handlerOf("plugin:keyring|get_password")!;
    fake.on("plugin:keyring|get_password", () => {
      throw "The secret service is not running";
    });
    renderWithClient(<App />);
    expect(await screen.findByText("Something went wrong trying to fetch the encrypted API Key")).toBeTruthy();
    fake.on("plugin:keyring|get_password", read);
    fireEvent.change(keyField(), { target: { value: "sk-new" } });
    fireEvent.click(continueButton());
    expect(await screen.findByRole("heading", { name: "Prompts" })).toBeTruthy();
  });

  it("says the keyring is locked instead of asking for a key, asks once, and reads again on request", async () => {
    scriptNative(fake, { apiKey: "sk-stored" });
    const read = fake.handlerOf("plugin:keyring|get_password")!;
    const locked = "The keyring is locked: it was not unlocked when its password was asked for";
    let reads = 0;
    fake.on("plugin:keyring|get_password", (args) => {
      if (++reads === 1) throw locked;
      return read(args);
    });
    // The page's own retries, without their delays.
    renderWithClient(<App />, new QueryClient({ defaultOptions: { queries: { retry: 3, retryDelay: 0 } } }));
    expect(await screen.findByRole("heading", { name: "The keyring is locked" })).toBeTruthy();
    expect(screen.getByText(locked)).toBeTruthy();
    expect(screen.queryByText("Welcome to Marrowquill")).toBeNull();
    expect(reads).toBe(1);

    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByRole("heading", { name: "Prompts" })).toBeTruthy();
  });

  it("still retries other read failures as the cache does", async () => {
    scriptNative(fake);
    let reads = 0;
    fake.on("plugin:keyring|get_password", () => {
      if (++reads < 3) throw "The secret service is not running";
      return null;
    });
    renderWithClient(<App />, new QueryClient({ defaultOptions: { queries: { retry: 3, retryDelay: 0 } } }));
    expect(await screen.findByText("Welcome to Marrowquill")).toBeTruthy();
    await waitFor(() => expect(reads).toBe(3));
    expect(screen.queryByText("Something went wrong trying to fetch the encrypted API Key")).toBeNull();
  });

  it("reports a failed save and stays on the onboarding screen", async () => {
    scriptNative(fake);
    fake.on("plugin:keyring|set_password", () => {
      throw "locked";
    });
    renderWithClient(<App />);
    await screen.findByText("Welcome to Marrowquill");
    fireEvent.change(keyField(), { target: { value: "sk-x" } });
    fireEvent.click(continueButton());
    expect(await screen.findByText("Something went wrong trying to save API Key.")).toBeTruthy();
    expect(screen.getByText("Welcome to Marrowquill")).toBeTruthy();
  });

  it("opens the guide's links in the browser", async () => {
    scriptNative(fake);
    renderWithClient(<App />);
    await screen.findByText("Welcome to Marrowquill");
    fireEvent.click(screen.getByRole("button", { name: /How to Get Your OpenAI API Key/ }));
    fireEvent.click(screen.getByRole("link", { name: /Open OpenAI Platform/ }));
    expect(fake.callsOf("plugin:opener|open_url")).toEqual([{ url: PROVIDER_LINKS.signUp }]);
  });
});

describe("App main layout", () => {
  it("checks silently at start on the stored channel and offers a release found during onboarding once a key is saved", async () => {
    const native = scriptNative(fake, { files: { "settings.json": { BETA_CHANNEL_ENABLED: true } } });
    native.state.release = RELEASE;
    renderWithClient(<App />);
    await screen.findByText("Welcome to Marrowquill");
    await waitFor(() => expect(fake.callsOf("plugin:updater|check")).toEqual([{ headers: [["x-channel", "beta"]], allowDowngrades: false }]));
    expect(screen.queryByText("Update Available")).toBeNull();
    expect(screen.queryByText("Update 1.2.0 available!")).toBeNull();

    fireEvent.change(keyField(), { target: { value: "sk-x" } });
    fireEvent.click(continueButton());
    expect(await screen.findByText("Update Available")).toBeTruthy();
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(1);
  });

  it("starts the window's move from the top strip only once the held pointer moves, so a double press toggles maximise", async () => {
    scriptNative(fake, { apiKey: "sk-x" });
    const { container } = renderWithClient(<App />);
    await screen.findByRole("heading", { name: "Prompts" });
    const strip = container.querySelector("[data-drag-region]")!;
    const drags = () => fake.callsOf("plugin:window|start_dragging").length;
    const press = (detail: number, button = 0) => fireEvent.mouseDown(strip, { button, detail, screenX: 100, screenY: 10 });
    const moveTo = (screenX: number, screenY: number, buttons = 1) => fireEvent.mouseMove(document, { buttons, screenX, screenY });

    // A double click: two presses, a jitter under the threshold between them.
    press(1);
    moveTo(102, 11);
    fireEvent.mouseUp(document);
    press(2);
    fireEvent.mouseUp(document);
    expect(drags()).toBe(0);
    expect(fake.callsOf("plugin:window|internal_toggle_maximize")).toEqual([{ label: "main" }]);

    // Moved far enough with the button held (off the strip too): one move, however far it goes.
    press(1);
    moveTo(100, 60);
    moveTo(100, 90);
    expect(drags()).toBe(1);
    fireEvent.mouseUp(document);

    // Released before moving, or another button: no move.
    press(1);
    fireEvent.mouseUp(document);
    moveTo(150, 50, 0);
    press(1, 2);
    moveTo(150, 50);
    expect(drags()).toBe(1);
    expect(fake.callsOf("plugin:window|internal_toggle_maximize")).toHaveLength(1);
  });

  it("shows the version with the beta badge as soon as the beta channel is on", async () => {
    scriptNative(fake, { apiKey: "sk-x" });
    renderWithClient(<App />);
    expect(await screen.findByText("v1.1.1")).toBeTruthy();
    expect(screen.queryByText("BETA")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    fireEvent.click(await screen.findByRole("switch", { name: "Toggle beta channel" }));
    expect(await screen.findByText("BETA")).toBeTruthy();
  });

  it("mounts a fresh settings page on every press of Settings", async () => {
    scriptNative(fake, { apiKey: "sk-stored" });
    renderWithClient(<App />);
    await screen.findByRole("heading", { name: "Prompts" });
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await screen.findByRole("heading", { name: "Settings" });
    await waitFor(() => expect(keyField().value).toBe("sk-stored"));
    fireEvent.change(keyField(), { target: { value: "unsaved" } });
    const reads = fake.callsOf("plugin:autostart|is_enabled").length;
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await waitFor(() => expect(keyField().value).toBe("sk-stored"));
    await waitFor(() => expect(fake.callsOf("plugin:autostart|is_enabled").length).toBeGreaterThan(reads));
  });

  it("returns to the onboarding screen when the key is deleted", async () => {
    scriptNative(fake, { apiKey: "sk-x" });
    renderWithClient(<App />);
    await screen.findByRole("heading", { name: "Prompts" });
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await act(async () => {
      fireEvent.click(await screen.findByRole("button", { name: "Delete API Key" }));
    });
    expect(await screen.findByText("Welcome to Marrowquill")).toBeTruthy();
    expect(keyField().value).toBe("");
  });
});
