// Starts the real program and the text application for one test, with the stores seeded the way
// the configuration page writes them.
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { Page, listTargets } from "./inspector.mjs";
import { NeverComing, waitFor } from "./wait.mjs";
import * as x from "./x11.mjs";

export const STORE_FOLDER = "com.tenbrooke.marrow-quill";
export const SERVICE_KEY = "sk-e2e-0123456789";

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// What WebKit prints when the inspector's HTTP server cannot listen on the port it was given.
const INSPECTOR_NOT_LISTENING = "Failed to start remote inspector HTTP server";
const INSPECTOR_ATTEMPTS = 3;

// Starts a program whose web views are inspected through WEBKIT_INSPECTOR_HTTP_SERVER and waits
// until that server answers. The port is free when chosen but can be taken before the program
// listens on it (by the inspector's own second server, or by anything else on the machine): then
// the program is ended and started again on another port, after `prepare` (which runs before
// every attempt) has put back what the program will read. Answers {proc, inspectorPort,
// startedAt}: when the attempt that listened was started (ms since the epoch).
export async function startInspected(procs, name, command, args, env, prepare = () => {}) {
  for (let attempt = 1; ; attempt++) {
    prepare();
    const inspectorPort = await freePort();
    const startedAt = performance.timeOrigin + performance.now();
    const proc = procs.start(name, command, args, { env: { ...env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}` } });
    const outcome = await waitFor(`the inspector of ${name} to listen on 127.0.0.1:${inspectorPort}`, async () => {
      if (!proc.running()) throw new NeverComing(`${name} ended while starting: ${JSON.stringify(proc.ended)}`);
      if (proc.stderr().includes(INSPECTOR_NOT_LISTENING)) return "taken";
      await listTargets(inspectorPort);
      return "listening";
    });
    if (outcome === "listening") return { proc, inspectorPort, startedAt };
    if (attempt === INSPECTOR_ATTEMPTS) {
      throw new Error(`the inspector of ${name} could not listen on ${attempt} free ports in turn; last: ${inspectorPort}`);
    }
    await procs.stop(proc);
  }
}

// A prompt as the configuration page stores it.
export function storedPrompt({ id, name, prompt, order, shortcut = null, useSelectedText = true, model = "gpt-4.1" }) {
  const at = 1_760_000_000_000 + order;
  return { id, name, prompt, order, shortcut, provider: "openai", model, showDiff: false, useSelectedText, createdAt: at, updatedAt: at };
}

// `files` holds store files written as they are given (texts), in place of the ones above.
export function seedStores(dataHome, { prompts = [], globalShortcut = null, settings = null, files = {} }) {
  const folder = path.join(dataHome, STORE_FOLDER);
  fs.mkdirSync(folder, { recursive: true });
  const write = (name, value) => fs.writeFileSync(path.join(folder, name), JSON.stringify(value, null, 2));
  write("prompts.json", { prompts });
  if (globalShortcut) write("global-shortcut.json", { shortcut: globalShortcut });
  if (settings) write("settings.json", settings);
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), text);
  return folder;
}

export function readStore(folder, name) {
  return JSON.parse(fs.readFileSync(path.join(folder, name), "utf8"));
}

// The window of process `pid` named `name` (class "Marrowquill"), or null.
export async function findWindow(pid, name) {
  for (const w of await x.allWindows()) {
    if (w.name === name && w.cls === "Marrowquill" && (await x.windowPid(w.id)) === pid) return w.id;
  }
  return null;
}

// Starts build/marrowquill and waits until both windows exist, both pages have loaded and the
// tray icon has docked. Answers {proc, main, prompt, mainPage, promptPage, storeFolder}.
// `afterSetup` runs the moment the setup step has ended, before the pages have loaded.
// `tray` false: the desktop has no notification area, so no icon docks.
export async function startProgram(t, { binary, mock, stores, name = "marrowquill", afterSetup = null, tray = true }) {
  const dataHome = path.join(t.dir, `${name}-data`);
  const storeFolder = path.join(dataHome, STORE_FOLDER);
  // A start that is tried again meets the stores as they were seeded, not as the first try left them.
  const seed = () => {
    fs.rmSync(dataHome, { recursive: true, force: true });
    seedStores(dataHome, stores);
  };
  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    OPENAI_BASE_URL: mock.baseUrl,
    // Anything else over HTTPS (the update check at start) goes to the mock, which refuses it.
    https_proxy: mock.proxyUrl,
    HTTPS_PROXY: mock.proxyUrl,
    no_proxy: "127.0.0.1,localhost",
    MQ_WEB_CONSOLE: "1",
  };
  const { proc, inspectorPort, startedAt } = await startInspected(t.procs, name, binary, [], env, seed);
  const started = (what, probe) =>
    waitFor(what, async () => {
      if (!proc.running()) throw new NeverComing(`the program ended: ${JSON.stringify(proc.ended)}`);
      return probe();
    });
  const main = await started("the main window", () => findWindow(proc.pid, "Marrowquill"));
  await started("the setup step to create the prompt window", () => proc.stdout().includes("Prompt window created successfully (hidden)"));
  if (afterSetup) await afterSetup(proc);
  const prompt = await started("the prompt window", () => findWindow(proc.pid, "Prompt"));
  const mainPage = await Page.open(inspectorPort, "/index.html");
  const promptPage = await Page.open(inspectorPort, "/prompt.html");
  t.onCleanup(() => {
    mainPage.close();
    promptPage.close();
  });
  await mainPage.waitFor("the configuration page to load", "document.readyState === 'complete' && !!document.querySelector('#root > *')");
  await promptPage.waitFor("the prompt page to load", "document.readyState === 'complete'");
  // The prompt page asks for a waiting request once it is mounted (web view console lines go to
  // standard error).
  await started("the prompt page to be mounted", () => proc.stderr().includes("Took pending prompt"));
  if (tray) await started("the tray icon to dock", () => x.trayIcon("marrowquill"));
  // "main" has the focus at start, and a focus gain re-registers every shortcut: a press while
  // that runs could fall between the unregistration and the registration.
  await started("the shortcut refresh on the focus of \"main\"", () => proc.stdout().includes("Refreshed all shortcuts on app focus"));
  proc.noteHelpers();
  return { proc, main, prompt, mainPage, promptPage, storeFolder, inspectorPort, env, startedAt };
}

// Starts the text application with `text`, the characters [start, end) selected and, when
// given, `clipboard` on the clipboard (or the PNG file `clipboardImage` as image/png); with
// `primary` false its selection is not the PRIMARY selection. Waits until it is mapped and active.
export async function startTextApp(t, { binary, text, select, clipboard, clipboardImage, primary = true }) {
  const report = path.join(t.dir, "text-app");
  const args = ["--report", report, "--text", text];
  if (select) args.push("--select", `${select[0]}:${select[1]}`);
  if (clipboard !== undefined) args.push("--clipboard", clipboard);
  if (clipboardImage !== undefined) args.push("--clipboard-image", clipboardImage);
  if (!primary) args.push("--primary", "no");
  const proc = t.procs.start("text-app", binary, args);
  const xid = await waitFor("the text application's window", () => {
    if (!proc.running()) throw new Error(`the text application ended: ${JSON.stringify(proc.ended)}`);
    const ready = path.join(report, "ready");
    return fs.existsSync(ready) ? Number(fs.readFileSync(ready, "utf8").trim()) : null;
  });
  const app = {
    proc,
    xid,
    text: () => fs.readFileSync(path.join(report, "text"), "utf8"),
    // What happened in the application, in order: [{seq, kind: "text" | "clipboard", text}].
    events: () => {
      const file = path.join(report, "events.log");
      if (!fs.existsSync(file)) return [];
      return fs
        .readFileSync(file, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line))
        .sort((a, b) => a.seq - b.seq);
    },
    // Every text the clipboard held, in the order of its owner changes.
    clipboardHistory: () => app.events().filter((e) => e.kind === "clipboard").map((e) => e.text),
    activate: async () => {
      await x.activate(xid);
      await waitFor("the text application to be the active window", async () => (await x.activeWindow()) === xid);
    },
  };
  if (clipboard !== undefined) await waitFor(`the clipboard to hold ${JSON.stringify(clipboard)}`, () => app.clipboardHistory().at(-1) === clipboard);
  if (clipboardImage !== undefined) {
    const png = fs.readFileSync(clipboardImage).toString("base64");
    await waitFor("the image on the clipboard", () => app.events().filter((e) => e.kind === "image").at(-1)?.text === png);
  }
  await app.activate();
  return app;
}
