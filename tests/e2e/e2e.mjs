// The end-to-end tests: the real program on a headless X11 desktop (see run.sh), driven by the
// user's keys and pointer, answered by a loopback Responses mock, working on the text of a real
// GTK application. Usage (inside scripts/desktop-session.sh): node e2e.mjs <build folder>
import fs from "node:fs";
import path from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import { Runner, assert, assertEqual } from "./lib/harness.mjs";
import { js } from "./lib/inspector.mjs";
import { MockResponses } from "./lib/mock_responses.mjs";
import { clickInPage, typeInto } from "./lib/page_input.mjs";
import { SERVICE_KEY, readStore, startProgram, startTextApp, storedPrompt } from "./lib/program.mjs";
import { clickTrayIcon, menuShown, trayMenu } from "./lib/tray.mjs";
import { waitFor } from "./lib/wait.mjs";
import * as x from "./lib/x11.mjs";

const build = path.resolve(process.argv[2] ?? "build");
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const bin = {
  program: path.join(build, "marrowquill"),
  textApp: path.join(build, "e2e", "mq_e2e_text_app"),
  storeKey: path.join(build, "e2e", "mq_e2e_store_key"),
  xtool: path.join(build, "e2e", "mq_e2e_xtool"),
};

// The prompts; the first word of each instruction picks the mock's scenario.
const REWRITE = storedPrompt({ id: "e2e-rewrite", name: "E2E Rewrite", prompt: "fast Rewrite the text.", order: 0, shortcut: "CommandOrControl+Shift+KeyK" });
const SLOW = storedPrompt({ id: "e2e-slow", name: "E2E Slow", prompt: "slow Expand the text.", order: 1, shortcut: "CommandOrControl+Shift+KeyL" });
const REFUSED = storedPrompt({ id: "e2e-refused", name: "E2E Refused", prompt: "refused Fix the text.", order: 2, shortcut: "CommandOrControl+Shift+KeyM" });
const STORES = { prompts: [REWRITE, SLOW, REFUSED], globalShortcut: "CommandOrControl+Shift+KeyJ" };
const KEYS = { rewrite: "ctrl+shift+k", slow: "ctrl+shift+l", refused: "ctrl+shift+m", universal: "ctrl+shift+j" };

const TEXT = "The quick brown fox";
const SELECTED = "quick";
const SELECTION = [4, 9];
const ANSWER = "swift café";
const PLAIN_ANSWER = "a plain answer";
const FALLBACK_NOTICE = "Streaming was unavailable. Switched to standard response.";

const mock = new MockResponses();
mock.scenario("fast", { pieces: ["swift", " café"], usage: { input_tokens: 31, output_tokens: 26, total_tokens: 57 } });
const SLOW_STREAM = { slow: { pieceMs: 250, pieces: 400 } };
mock.scenario("slow", SLOW_STREAM);
mock.scenario("refused", {
  refuseStream: { status: 403, message: "Streaming is not allowed for this key" },
  plain: { text: PLAIN_ANSWER, usage: { input_tokens: 9, output_tokens: 3, total_tokens: 12 } },
});

// ---- what the prompt page shows ----

const ANSWER_TEXT = "document.querySelector('[data-testid=answer]')?.textContent ?? null";
const STATUS_LINE = "document.querySelector('header p')?.textContent ?? null";

async function waitForAnswer(mq, answer) {
  await mq.promptPage.waitFor(`the answer ${JSON.stringify(answer)} in the prompt window`, `(${ANSWER_TEXT}) === ${JSON.stringify(answer)} && (${STATUS_LINE} ?? '').startsWith('Ready to copy')`);
}

async function waitPromptOpen(mq) {
  await waitFor("the prompt window to be shown and active", async () => (await x.windowState(mq.prompt))?.mapped && (await x.activeWindow()) === mq.prompt);
}

async function waitPromptHidden(mq) {
  await waitFor("the prompt window to be hidden", async () => (await x.windowState(mq.prompt))?.mapped === false);
}

async function waitActive(id, what) {
  await waitFor(`${what} to be the active window`, async () => (await x.activeWindow()) === id);
}

function lastRequest(expectedScenario) {
  const request = mock.requests.at(-1);
  assert(request, "the mock received no request");
  assertEqual(request.scenario, expectedScenario, "scenario of the mock's last request");
  assertEqual(request.authorization, `Bearer ${SERVICE_KEY}`, "authorization of the request (the key from the keyring)");
  return request;
}

async function keysDown() {
  return JSON.parse(await x.tool(bin.xtool, ["keys-down"]));
}

// A test of the prompt flow: a fresh program and text application ("The quick brown fox" with
// "quick" selected, "OLD" on the clipboard). Keys the program synthesises must all be up again
// when the test ends: a held modifier would change the user's next keys.
function flowTest(name, fn, { primary = true } = {}) {
  return runner.test(name, async (t) => {
    assertEqual(await keysDown(), [], "keys held down before the test");
    mock.reset();
    const mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
    const app = await startTextApp(t, { binary: bin.textApp, text: TEXT, select: SELECTION, clipboard: "OLD", primary });
    await fn(t, { mq, app });
    assertEqual(await keysDown(), [], "keys held down at the end of the test");
  });
}

// ---- the icon ----

// The window's icon as the window manager reads it: {width, height, argb: [pixels]} of the first
// image in _NET_WM_ICON, or null when the window sets none.
async function windowIcon(id) {
  let text;
  try {
    text = await x.tool("xprop", ["-id", String(id), "-f", "_NET_WM_ICON", "32c", " = $0+", "_NET_WM_ICON"]);
  } catch {
    return null;
  }
  const match = / = ([\d, ]+)$/m.exec(text);
  if (!match) return null;
  const [width, height, ...rest] = match[1].split(",").map((v) => Number(v.trim()));
  return { width, height, argb: rest.slice(0, width * height) };
}

// The pixels of an 8-bit RGBA PNG file as _NET_WM_ICON holds them: one ARGB number each.
function pngArgb(file) {
  const bytes = fs.readFileSync(file);
  let width = 0;
  const data = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      assertEqual([body[8], body[9], body[12]], [8, 6, 0], `bit depth, colour type and interlacing of ${file}`);
    }
    if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 4;
  const rows = raw.length / (stride + 1);
  const out = Buffer.alloc(rows * stride);
  for (let y = 0; y < rows; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const value = raw[y * (stride + 1) + 1 + i];
      const a = i >= 4 ? out[y * stride + i - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= 4 && y > 0 ? out[(y - 1) * stride + i - 4] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + i] = (value + predicted) & 0xff;
    }
  }
  const argb = [];
  for (let i = 0; i < out.length; i += 4) argb.push(((out[i + 3] << 24) | (out[i] << 16) | (out[i + 1] << 8) | out[i + 2]) >>> 0);
  return argb;
}

// ---- "main" hidden and shown ----

async function hideMain(t) {
  await x.tool(bin.xtool, ["close", String(t.mq.main)]);
  await waitFor('"main" to be hidden', async () => (await x.windowState(t.mq.main))?.mapped === false);
}

// Shows "main" from the tray menu; its page is the one it had when it hid.
async function showMain(t) {
  await trayMenu("Down", "Return"); // "Show Configuration"
  await waitFor('"main" to be shown again', async () => (await x.windowState(t.mq.main))?.mapped);
  assertEqual(await t.mq.mainPage.evaluate("window.__mqKept === true"), true, "the configuration page's document after \"main\" came back is the one from before");
}

// ---- the tests ----

const runner = new Runner(path.join(build, "e2e-output"));
await mock.start();
// The key, stored as the configuration page stores it; the prompt page reads it for every run.
await x.tool(bin.storeKey, ["openai", "marrow_quill"], { input: SERVICE_KEY });

await runner.group("lifecycle", [
  [
    "the main window at start: 1200 x 900, titled, minimum size, centred, configuration page loaded",
    async (t) => {
      assertEqual(await keysDown(), [], "keys held down before the test");
      t.mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
      const { main, mainPage } = t.mq;
      const state = await x.windowState(main);
      assert(state.mapped, 'window "main" is not shown at start');
      await waitActive(main, '"main" at start');
      assertEqual({ width: state.width, height: state.height }, { width: 1200, height: 900 }, 'inner size of "main"');
      assert((await x.property(main, "_NET_WM_NAME")).includes('= "Marrowquill"'), 'the title of "main" is not "Marrowquill"');
      assertEqual(await x.minimumSize(main), { width: 700, height: 400 }, 'minimum size hints of "main"');
      const centre = { x: state.x + state.width / 2, y: state.y + state.height / 2 };
      // The screen is 1920 x 1080; the title bar moves the inside down a little.
      assert(Math.abs(centre.x - 960) <= 40 && Math.abs(centre.y - 540) <= 40, `"main" is not centred: its centre is at ${JSON.stringify(centre)}`);
      // Both windows show the program's 32 x 32 icon.
      const expectedIcon = pngArgb(path.join(root, "icons", "32x32.png"));
      for (const [label, id] of [["main", main], ["prompt", t.mq.prompt]]) {
        const icon = await windowIcon(id);
        assert(icon, `window "${label}" has no _NET_WM_ICON`);
        assertEqual([icon.width, icon.height], [32, 32], `size of the icon of "${label}"`);
        assert(icon.argb.every((pixel, i) => pixel === expectedIcon[i]), `the icon of "${label}" is not icons/32x32.png`);
      }
      const url = await mainPage.evaluate("location.href");
      assertEqual(url, "marrowquill://localhost/index.html", "address of the configuration page");
      const text = await mainPage.waitFor("the prompts from the store on the configuration page", `(${js.text}).includes('E2E Refused') && (${js.text})`);
      for (const name of [REWRITE.name, SLOW.name, REFUSED.name]) assert(text.includes(name), `the configuration page does not list ${name}`);
      const shot = path.join(runner.outRoot, "main-window.png");
      await x.screenshot(shot);
      t.note(`screenshot of the desktop at start: ${shot}`);
      // Once the tray host shows the icon, the start is over: the toolkit complained of nothing.
      await waitFor("the tray icon to be docked", () => x.trayIcon("marrowquill"));
      const criticals = t.mq.proc.stderr().split("\n").filter((line) => line.includes("-CRITICAL **"));
      assertEqual(criticals, [], "toolkit criticals on standard error at start");
    },
  ],
  [
    "a second start exits 0, creates no window, and the running copy gives \"main\" the focus",
    async (t) => {
      const app = await startTextApp(t, { binary: bin.textApp, text: TEXT });
      // The tool prints its finding as the last line, after whatever the second start printed.
      const output = await x.tool(bin.xtool, ["run-watching-clients", "--", bin.program], { timeoutMs: 40_000, env: t.mq.env });
      fs.writeFileSync(path.join(t.dir, "second-start.out"), output);
      const second = JSON.parse(output.trim().split("\n").at(-1));
      assert(!second.timed_out, "the second start did not end");
      assertEqual(second.exit, 0, "exit status of the second start");
      assertEqual(second.new_clients, [], "windows that appeared during the second start");
      await waitActive(t.mq.main, '"main" of the running copy');
      assert(t.mq.proc.running(), "the running copy ended");
      t.note(`the second start ended with 0; "main" (${t.mq.main}) took the focus from the text application (${app.xid})`);
    },
  ],
  [
    'a close request on "main" hides it and the program keeps running',
    async (t) => {
      // The page marks its document; the page kept while hidden still has the mark.
      await t.mq.mainPage.evaluate("window.__mqKept = true");
      await hideMain(t);
      assert(t.mq.proc.running(), "the program ended on the close request");
      assertEqual(await t.mq.mainPage.evaluate("window.__mqKept === true"), true, "the configuration page's document while \"main\" is hidden is the one from before");
    },
  ],
  [
    'a left click on the tray icon shows, focuses and unminimises "main"',
    async (t) => {
      const { main } = t.mq;
      assert((await x.windowState(main))?.mapped === false, '"main" is not hidden before the click');
      await clickTrayIcon("1");
      await waitFor('"main" to be shown', async () => (await x.windowState(main))?.mapped);
      await waitActive(main, '"main" after the left click');
      // The press opened the menu; the release closed it again, and "main" stays.
      await waitFor("the tray menu to close", async () => !(await menuShown()));
      assert((await x.windowState(main))?.mapped, '"main" went away with the menu');

      await x.xdotool("windowminimize", String(main));
      await waitFor('"main" to be minimised', async () => (await x.windowState(main))?.mapped === false);
      await clickTrayIcon("1");
      await waitFor('"main" to be unminimised', async () => (await x.windowState(main))?.mapped);
      await waitActive(main, '"main" after the left click on the minimised window');
      assert(!(await x.property(main, "_NET_WM_STATE")).includes("_NET_WM_STATE_HIDDEN"), '"main" is still marked minimised');
      await waitFor("the tray menu to close", async () => !(await menuShown()));
    },
  ],
  [
    'the configuration page stays with "main" hidden: an editor with unsaved input is still open when it comes back',
    async (t) => {
      await showMain(t);
      const { main } = t.mq;
      await t.mq.mainPage.waitFor("the prompts from the store", `(${js.text}).includes('E2E Refused')`);
      await clickInPage(t.mq.mainPage, main, "button", "Add Prompt");
      const field = "document.getElementById('prompt-name')";
      // The editor opens with its name field focused.
      await t.mq.mainPage.waitFor("the prompt editor's name field to take the focus", `!!${field} && document.activeElement === ${field}`);
      await typeInto(t.mq.mainPage, "#prompt-name", "unsaved draft", { expected: "unsaved draft" });
      await hideMain(t);
      await showMain(t);
      assertEqual(await t.mq.mainPage.evaluate(`${field}?.value ?? null`), "unsaved draft", "the unsaved name in the editor after hiding and showing \"main\"");
      // Leave the editor so that the next steps find the page as it starts.
      await x.key("Escape");
      await t.mq.mainPage.waitFor("the editor to close", `!${field}`);
    },
  ],
  [
    '"Quit" from the tray menu ends the program with 0 and the stores hold what was set',
    async (t) => {
      const { main, proc, storeFolder } = t.mq;
      await showMain(t);
      const { mainPage } = t.mq;
      await clickInPage(mainPage, main, "button", "Settings");
      await clickInPage(mainPage, main, "button", "Dark");
      await clickInPage(mainPage, main, "button", "Toggle OpenAI streaming responses");
      await mainPage.waitFor("the streaming switch to be off", `document.querySelector('[aria-label="Toggle OpenAI streaming responses"]')?.getAttribute('aria-checked') === 'false'`);
      await trayMenu("Down", "Down", "Down", "Return"); // "Quit"
      const ended = await t.procs.waitExit(proc, "the program", 15_000);
      assertEqual(ended, { code: 0, signal: null }, "how the program ended after Quit");
      assertEqual(readStore(storeFolder, "settings.json").OPENAI_STREAMING_ENABLED, false, "OPENAI_STREAMING_ENABLED in settings.json");
      assertEqual(readStore(storeFolder, "theme.json").theme, "dark", "theme in theme.json");
      assertEqual(readStore(storeFolder, "prompts.json").prompts.map((p) => p.id), [REWRITE.id, SLOW.id, REFUSED.id], "prompt ids in prompts.json");
    },
  ],
]);

await runner.test("a prompts.json nested 100,000 deep: the program starts, keeps the file aside and the prompts page says where", async (t) => {
  const deep = `{"prompts":${"[".repeat(100_000)}${"]".repeat(100_000)}}`;
  const mq = await startProgram(t, { binary: bin.program, mock, stores: { files: { "prompts.json": deep } } });
  const notice = await mq.mainPage.waitFor("the notice that the prompts could not be read", `document.querySelector('[role=alert]')?.textContent ?? null`);
  const kept = fs.readdirSync(mq.storeFolder).filter((name) => name.startsWith("prompts.json.corrupt-"));
  assertEqual(kept.length, 1, "copies of prompts.json kept aside");
  assertEqual(fs.readFileSync(path.join(mq.storeFolder, kept[0]), "utf8"), deep, "the copy kept aside");
  assert(!fs.existsSync(path.join(mq.storeFolder, "prompts.json")), "prompts.json is still there");
  for (const part of ["Your prompts could not be read", "nests deeper than 64 levels", `The unreadable file was kept as ${path.join(mq.storeFolder, kept[0])}.`]) {
    assert(notice.includes(part), `the notice does not say ${JSON.stringify(part)}: ${JSON.stringify(notice)}`);
  }
  // The page has read the store; a reply walking the file's nesting would have ended the program.
  assertEqual(await mq.mainPage.evaluate("1 + 1"), 2, "the configuration page's answer after reading the store");
  assert(mq.proc.running(), "the program ended");
});

// How the opening took the selection, from the program's own line.
const PRIMARY_ROAD = "Took the selection of the focused terminal from PRIMARY";
function captureRoad(mq) {
  return mq.proc.stdout().includes(PRIMARY_ROAD) ? "PRIMARY" : "simulated copy";
}

// The copy the application makes is what is selected now, whether or not it publishes PRIMARY
// too: the user's text, the captured selection, the user's text again, then the answer.
const road = "simulated copy";
const clipboardTexts = ["OLD", SELECTED, "OLD", ANSWER];
for (const primary of [true, false]) {
  await flowTest(`a prompt's shortcut captures the selection (${primary ? "" : "not "}published as PRIMARY), streams the answer, and Shift+Enter pastes it`, async (t, { mq, app }) => {
    await x.key(KEYS.rewrite);
    await waitPromptOpen(mq);
    await waitForAnswer(mq, ANSWER);
    assertEqual(captureRoad(mq), road, "how the selection was taken");
    const status = await mq.promptPage.evaluate(STATUS_LINE);
    assert(status.includes("57 tokens"), `the stats line does not show the mock's token total: ${JSON.stringify(status)}`);
    const request = lastRequest("fast");
    assertEqual(request.body.input, `${REWRITE.prompt} \n\n${SELECTED}`, "input sent to the service (instruction, then the captured selection)");
    assertEqual(request.body.stream, true, "stream flag of the request");

    await x.key("shift+Return");
    await waitFor("the answer pasted into the text application", () => app.text() === `The ${ANSWER} brown fox`);
    await waitPromptHidden(mq);
    // A clipboard line is logged once its text has been read, which may be after the paste.
    await waitFor("the answer's clipboard line in the text application's log", () => app.clipboardHistory().includes(ANSWER));
    const events = app.events();
    const clipboard = events.filter((e) => e.kind === "clipboard");
    assertEqual(clipboard.at(-1)?.text, ANSWER, "the clipboard's text at the end");
    const answerWrite = events.findIndex((e) => e.kind === "clipboard" && e.text === ANSWER);
    const paste = events.findIndex((e) => e.kind === "text" && e.text.includes(ANSWER));
    assert(answerWrite >= 0 && answerWrite < paste, `the answer was not on the clipboard before the paste: ${JSON.stringify(events)}`);
    const texts = clipboard.map((e) => e.text).filter((text, i, all) => i === 0 || text !== all[i - 1]);
    assertEqual(texts, clipboardTexts, "the clipboard's texts in order (repeats folded)");
    t.note(`the GTK text application${primary ? "" : " (not publishing PRIMARY)"}: ${road}`);
    t.note(`clipboard texts in order: ${JSON.stringify(clipboard.map((e) => e.text))}`);
  }, { primary });
}

// Lines of the program saying that an opening showed the window, or that a press found it in
// front or an opening under way: one for each press it has handled.
function pressesSeen(mq) {
  const kinds = ["we found the prompt window!", "The prompt window is in front", "An opening is under way"];
  return mq.proc.stdout().split("\n").filter((line) => kinds.some((kind) => line.startsWith(kind))).length;
}

await flowTest("a double press and a burst of ten presses while the prompt window is open send one request and leave the clipboard as it was", async (t, { mq, app }) => {
  const clipboardBefore = app.clipboardHistory();
  await x.key(KEYS.slow);
  await waitPromptOpen(mq);
  await mq.promptPage.waitFor("the first pieces in the prompt window", `(${ANSWER_TEXT} ?? '').includes('piece1')`);
  // A double press, then ten presses 40 ms apart, all while the window is in front.
  await x.xdotool("key", "--delay", "40", KEYS.slow, KEYS.slow);
  await x.xdotool("key", "--delay", "40", ...Array(10).fill(KEYS.slow));
  await waitFor("the program to have handled the first press and the twelve more", () => pressesSeen(mq) >= 13);
  await mq.promptPage.waitFor("the stream to go on", `(${ANSWER_TEXT} ?? '').includes('piece3')`);
  assertEqual(mock.requests.length, 1, "requests the service received");
  assertEqual(mock.requests[0].closedByClient, false, "the first request was cancelled");
  // Only the first press copied: the selection, then the user's text back.
  const folded = (texts) => texts.filter((text, i, all) => i === 0 || text !== all[i - 1]);
  const expected = JSON.stringify(folded([...clipboardBefore, SELECTED, "OLD"]));
  await waitFor(`the clipboard's texts to be ${expected}`, () => JSON.stringify(folded(app.clipboardHistory())) === expected);
  assertEqual(captureRoad(mq), "simulated copy", "how the selection was taken");
  // The answer still goes back to the user's window.
  await x.key("Escape");
  await waitPromptHidden(mq);
  await waitActive(app.xid, "the text application");
  assertEqual(app.text(), TEXT, "the text application's text");
});

// An xterm running `head`, which takes the answer once pasted; its window id and the command's pid.
async function startTerminal(t, bytes) {
  const pidFile = path.join(t.dir, "terminal.pid");
  const outFile = path.join(t.dir, "terminal.out");
  // Not line by line: `head` gets the pasted bytes without a newline after them.
  const script = `echo $$ > '${pidFile}'; echo quick; stty -icanon; exec head -c ${bytes} > '${outFile}'`;
  const proc = t.procs.start("xterm", "xterm", ["-geometry", "60x8+40+60", "-fn", "fixed", "-e", "sh", "-c", script]);
  const pid = await waitFor("the terminal's command to start", () => (fs.existsSync(pidFile) ? Number(fs.readFileSync(pidFile, "utf8").trim()) || null : null));
  const xid = await waitFor("the terminal's window", async () => {
    if (!proc.running()) throw new Error("xterm ended");
    const found = (await x.xdotool("search", "--pid", String(proc.pid), "--class", "XTerm").catch(() => "")).trim().split("\n").filter(Boolean);
    return found.length ? Number(found.at(-1)) : null;
  });
  await x.activate(xid);
  await waitActive(xid, "the terminal");
  const running = () => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  return { proc, xid, pid, running, output: () => (fs.existsSync(outFile) ? fs.readFileSync(outFile, "utf8") : "") };
}

await runner.test("a capture from a terminal running a command leaves the command running, and the answer is pasted with the terminal's own chord", async (t) => {
  assertEqual(await keysDown(), [], "keys held down before the test");
  mock.reset();
  const mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
  const terminal = await startTerminal(t, Buffer.byteLength(ANSWER));
  // The user selects the word "quick" of the first line with a double click.
  await x.xdotool("mousemove", "--window", String(terminal.xid), "12", "8", "click", "--repeat", "2", "--delay", "80", "1");
  await x.key(KEYS.rewrite);
  await waitPromptOpen(mq);
  await waitForAnswer(mq, ANSWER);
  assertEqual(lastRequest("fast").body.input, `${REWRITE.prompt} \n\n${SELECTED}`, "input sent to the service (the terminal's selection)");
  assert(terminal.running(), "the terminal's command ended: the capture interrupted it");
  const road = captureRoad(mq);
  t.note(`xterm: ${road}`);
  await x.key("shift+Return");
  await waitPromptHidden(mq);
  await waitFor("the answer pasted into the terminal's command", () => terminal.output() === ANSWER);
  assertEqual(await keysDown(), [], "keys held down at the end of the test");
});

await flowTest("Enter copies the answer, pastes nothing and gives the text application the focus back", async (t, { mq, app }) => {
  await x.key(KEYS.rewrite);
  await waitPromptOpen(mq);
  await waitForAnswer(mq, ANSWER);
  await x.key("Return");
  await waitPromptHidden(mq);
  await waitActive(app.xid, "the text application");
  await waitFor("the answer on the clipboard", () => app.clipboardHistory().at(-1) === ANSWER);
  assertEqual(app.text(), TEXT, "the text application's text");
  assert(!app.events().some((e) => e.kind === "text" && e.text !== TEXT), "the text changed although nothing was to be pasted");
});

await flowTest("the universal shortcut shows the captured text as input; a prompt chosen with the keyboard runs with Ctrl+Enter", async (t, { mq }) => {
  await x.key(KEYS.universal);
  await waitPromptOpen(mq);
  await mq.promptPage.waitFor("the captured text in the input", `document.querySelector('textarea')?.value === ${JSON.stringify(SELECTED)}`);
  const chosen = "document.querySelector('button[role=combobox]')?.textContent ?? null";
  assertEqual(await mq.promptPage.evaluate(chosen), "No prompt", "the prompt chosen when the window opens");
  assertEqual(await mq.promptPage.evaluate("document.activeElement?.tagName"), "TEXTAREA", "the element with the keyboard focus");
  assertEqual(mock.requests.length, 0, "requests sent before the user chose to run");
  await x.key("ctrl+End");
  await typeInto(mq.promptPage, "textarea", " fox", { expected: `${SELECTED} fox` });
  await x.key("ctrl+1");
  await mq.promptPage.waitFor(`"${REWRITE.name}" chosen`, `(${chosen}) === ${JSON.stringify(REWRITE.name)}`);
  await x.key("ctrl+Return");
  await waitForAnswer(mq, ANSWER);
  const request = lastRequest("fast");
  assertEqual(request.body.input, `${REWRITE.prompt} \n\n${SELECTED} fox`, "input sent to the service (the edited text)");
});

// Each row: the selector (its place among the input view's two), how the choice is made (a click
// on the item, or its name searched and Enter), the item's value, and the label it gives the button.
const SELECTOR_CHOICES = [
  ["prompt", 0, "click", REWRITE.id, REWRITE.name],
  ["prompt", 0, "Enter", "slow", SLOW.name],
  ["model", 1, "click", "gpt-5-mini", "GPT-5 mini"],
  ["model", 1, "Enter", "nano", "GPT-5 nano"],
];

await flowTest("after a choice in the prompt or the model selector, by click or by Enter, what the user types next lands in the text box", async (t, { mq }) => {
  await x.key(KEYS.universal);
  await waitPromptOpen(mq);
  await mq.promptPage.waitFor("the captured text in the input, with the focus", `document.querySelector('textarea')?.value === ${JSON.stringify(SELECTED)} && document.activeElement?.tagName === 'TEXTAREA'`);
  const button = (index) => `[...document.querySelectorAll('button[role=combobox]')][${index}]`;
  let typed = SELECTED;
  for (const [selector, index, how, item, label] of SELECTOR_CHOICES) {
    const what = `the ${selector} selector (${how})`;
    const current = await mq.promptPage.evaluate(`${button(index)}?.textContent.trim() ?? null`);
    await clickInPage(mq.promptPage, mq.prompt, "button[role=combobox]", current);
    await mq.promptPage.waitFor(`${what}: its list to open`, "!!document.querySelector('[cmdk-item]')");
    if (how === "click") {
      await clickInPage(mq.promptPage, mq.prompt, `[cmdk-item][data-value="${item}"]`);
    } else {
      await typeInto(mq.promptPage, "[cmdk-input]", item, { expected: item });
      await mq.promptPage.waitFor(`${what}: the search to leave one item`, "document.querySelectorAll('[cmdk-item]').length === 1");
      await x.key("Return");
    }
    await mq.promptPage.waitFor(`${what}: the list to close on "${label}"`, `!document.querySelector('[cmdk-item]') && ${button(index)}?.textContent.trim() === ${JSON.stringify(label)}`);
    const word = ` ${selector}-${how}`;
    typed += word;
    await typeInto(mq.promptPage, "textarea", word, { expected: typed });
  }
  assertEqual(mock.requests.length, 0, "requests sent while choosing and typing");
});

await flowTest("a prompt entry of the tray menu runs that prompt on the selection of the window that had the focus", async (t, { mq, app }) => {
  const activeDuringMenu = await trayMenu("Down", "Down", "Right", "Return"); // "Prompts" > "E2E Rewrite"
  assertEqual(activeDuringMenu, app.xid, "the active window while the menu was open");
  await waitPromptOpen(mq);
  await waitForAnswer(mq, ANSWER);
  const request = lastRequest("fast");
  assertEqual(request.body.input, `${REWRITE.prompt} \n\n${SELECTED}`, "input sent to the service");
  await x.key("Return");
  await waitPromptHidden(mq);
  await waitActive(app.xid, "the text application");
  await waitFor("the answer on the clipboard", () => app.clipboardHistory().at(-1) === ANSWER);
  t.note(`remembered window: the text application (${app.xid}); it stayed the active window while the menu was open`);
  t.note(`content: ${JSON.stringify(SELECTED)}, its selection, copied after the menu closed`);
  t.note(`focus went back to: the text application (${app.xid})`);
});

await flowTest("Escape before the service has sent even its answer's head cancels the request: the connection closes, the window hides", async (t, { mq, app }) => {
  mock.scenario("slow", { silent: true });
  try {
    const before = mock.requests.length;
    await x.key(KEYS.slow);
    await waitPromptOpen(mq);
    await waitFor("the request to reach the mock", () => mock.requests.length > before);
    await x.key("Escape");
    const request = lastRequest("slow");
    await waitFor("the mock to see the connection closed", () => request.closedByClient);
    await waitPromptHidden(mq);
    await waitActive(app.xid, "the text application");
    assertEqual(request.status, null, "the status the mock answered with");
  } finally {
    mock.scenario("slow", SLOW_STREAM);
  }
});

await flowTest("Escape during a slow stream cancels it: the connection closes, the window hides, the focus goes back", async (t, { mq, app }) => {
  await x.key(KEYS.slow);
  await waitPromptOpen(mq);
  await mq.promptPage.waitFor("the first pieces in the prompt window", `(${ANSWER_TEXT} ?? '').includes('piece1')`);
  await x.key("Escape");
  const request = lastRequest("slow");
  await waitFor("the mock to see the connection closed", () => request.closedByClient);
  await waitPromptHidden(mq);
  await waitActive(app.xid, "the text application");
  assert(!request.finished, "the stream ran to its end");
  assertEqual(app.text(), TEXT, "the text application's text");
  t.note(`the mock had sent ${request.piecesSent} pieces when the connection closed`);
});

for (const [how, close] of [
  ["Alt+F4", () => x.key("alt+F4")],
  ["the window manager's close (_NET_CLOSE_WINDOW)", (mq) => x.tool(bin.xtool, ["close", String(mq.prompt)])],
]) {
  await flowTest(`${how} during a slow stream cancels it: the connection closes, the page resets, the focus goes back`, async (t, { mq, app }) => {
    await x.key(KEYS.slow);
    await waitPromptOpen(mq);
    await mq.promptPage.waitFor("the first pieces in the prompt window", `(${ANSWER_TEXT} ?? '').includes('piece1')`);
    await close(mq);
    const request = lastRequest("slow");
    await waitFor("the mock to see the connection closed", () => request.closedByClient);
    await waitPromptHidden(mq);
    await mq.promptPage.waitFor("the prompt page to show nothing", "document.querySelector('#root')?.childElementCount === 0");
    await waitActive(app.xid, "the text application");
    assert(!request.finished, "the stream ran to its end");
    assert(mq.proc.running(), "the program ended on the close request");
    assertEqual(app.text(), TEXT, "the text application's text");
    t.note(`the mock had sent ${request.piecesSent} pieces when the connection closed`);
  });
}

await flowTest("a stream refused with 403 falls back to a plain request", async (t, { mq }) => {
  await x.key(KEYS.refused);
  await waitPromptOpen(mq);
  await waitForAnswer(mq, PLAIN_ANSWER);
  const text = await mq.promptPage.evaluate(js.text);
  assert(text.includes(FALLBACK_NOTICE), `the page does not show ${JSON.stringify(FALLBACK_NOTICE)}: ${JSON.stringify(text)}`);
  assertEqual(mock.requests.map((r) => [r.body.stream, r.status]), [[true, 403], [false, 200]], "requests as [stream, status], in order");
  const status = await mq.promptPage.evaluate(STATUS_LINE);
  assert(status.includes("12 tokens"), `the stats line does not show the plain answer's token total: ${JSON.stringify(status)}`);
});

// ---- the user's clipboard and a slow window manager ----

const IMAGE = path.join(root, "icons", "32x32.png");
const NOT_PASTED = "The answer was not pasted: the window it belongs to did not take the focus. The answer is on the clipboard.";

await runner.test("an image on the clipboard before a capture is the same image, byte for byte, after it", async (t) => {
  assertEqual(await keysDown(), [], "keys held down before the test");
  mock.reset();
  const mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
  // The simulated copy's road, the one that replaces the clipboard for a moment.
  const app = await startTextApp(t, { binary: bin.textApp, text: TEXT, select: SELECTION, clipboardImage: IMAGE, primary: false });
  const png = fs.readFileSync(IMAGE).toString("base64");
  await x.key(KEYS.rewrite);
  await waitPromptOpen(mq);
  await waitForAnswer(mq, ANSWER);
  assertEqual(lastRequest("fast").body.input, `${REWRITE.prompt} \n\n${SELECTED}`, "input sent to the service (the captured selection)");
  // Owner changes: the image, the application's copy of the selection, the image given back.
  const owners = () => {
    const events = app.events();
    return events.filter((e) => e.kind === "clipboard").map((e) => ({ text: e.text, image: events.find((i) => i.kind === "image" && i.seq === e.seq)?.text }));
  };
  await waitFor("the image back on the clipboard", () => owners().length >= 3 && owners().at(-1).image === png);
  assertEqual(owners().map((o) => [o.text, o.image === png]), [[null, true], [SELECTED, false], [null, true]], "the clipboard's owners in order as [text, the image]");
  await x.key("Escape");
  await waitPromptHidden(mq);
  await waitActive(app.xid, "the text application");
  assertEqual(await keysDown(), [], "keys held down at the end of the test");
});

// The window manager of this display: an openbox of this user whose DISPLAY is ours.
function windowManagerPid() {
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (fs.readFileSync(`/proc/${name}/comm`, "utf8").trim() !== "openbox") continue;
      if (fs.readFileSync(`/proc/${name}/environ`, "utf8").split("\0").includes(`DISPLAY=${process.env.DISPLAY}`)) return Number(name);
    } catch {}
  }
  throw new Error("the window manager's process was not found");
}

// Shift+Enter with the window manager stopped (SIGSTOP) until `resumeWhen` holds (bounded, then
// SIGCONT whatever happens), then `pauseMs` more. The answer must never go to the prompt window: either it lands in
// the application once the focus has arrived, or the program says it was not pasted and leaves
// it on the clipboard. Answers which of the two happened.
async function pasteWithWindowManagerPaused(t, { mq, app }, what, resumeWhen, pauseMs = 0) {
  await x.key(KEYS.rewrite);
  await waitPromptOpen(mq);
  await waitForAnswer(mq, ANSWER);
  const manager = windowManagerPid();
  const resume = () => {
    try {
      process.kill(manager, "SIGCONT");
    } catch {}
  };
  t.onCleanup(resume);
  process.kill(manager, "SIGSTOP");
  try {
    await x.key("shift+Return");
    await waitFor(what, resumeWhen);
    if (pauseMs) await delay(pauseMs);
  } finally {
    resume();
  }
  const pasted = `The ${ANSWER} brown fox`;
  const told = () => mq.proc.stderr().includes(NOT_PASTED);
  const outcome = await waitFor("the answer pasted into the application, or the user told it was not", () => (app.text() === pasted ? "pasted" : told() ? "told" : null));
  if (outcome === "told") {
    assertEqual(app.text(), TEXT, "the text application's text after a paste that was not made");
    assertEqual(app.clipboardHistory().at(-1), ANSWER, "the clipboard's text after a paste that was not made");
    // Told where the user looks: the window stays on its answer with the sentence, and leaves as usual.
    const shown = await mq.promptPage.waitFor("the sentence that the answer was not pasted", `[...document.querySelectorAll('div')].map((d) => d.textContent).find((text) => text === ${JSON.stringify(NOT_PASTED)}) ?? null`);
    t.note(`the prompt window says: ${JSON.stringify(shown)}`);
    const shot = path.join(runner.outRoot, "not-pasted.png");
    await x.screenshot(shot);
    t.note(`screenshot: ${shot}`);
    assert((await x.windowState(mq.prompt))?.mapped, "the prompt window hid as after a paste");
    await x.activate(mq.prompt);
    await waitPromptOpen(mq);
    await x.key("Escape");
  } else {
    assert(!told(), "the paste was made and the user was also told it was not");
  }
  await waitPromptHidden(mq);
  await waitActive(app.xid, "the text application");
  t.note(`outcome: ${outcome}`);
  return outcome;
}

await flowTest("Shift+Enter while the window manager is slow: the answer lands in the application once it has the focus", async (t, ctx) => {
  // The page puts the answer on the clipboard and asks for the focus at once; the window manager
  // stays stopped for 300 ms more (the pause is what is tested, not a wait for a condition).
  await pasteWithWindowManagerPaused(t, ctx, "the answer on the clipboard", () => ctx.app.clipboardHistory().at(-1) === ANSWER, 300);
});

await flowTest("Shift+Enter while the window manager does not answer: nothing is typed and the user is told", async (t, ctx) => {
  const outcome = await pasteWithWindowManagerPaused(t, ctx, "the program to say the answer was not pasted", () => ctx.mq.proc.stderr().includes(NOT_PASTED));
  assertEqual(outcome, "told", "what became of the answer");
});

// ---- a large answer, a long prompt list, a hand-edited store ----

// 4 MiB in 4,096 pieces, a line break in every fourth, written as fast as the mock can.
const HUGE_PIECES = Array.from({ length: 4096 }, (_, i) => `${String(i).padStart(5, "0")}${"x".repeat(1018)}${i % 4 === 3 ? "\n" : " "}`);
const HUGE_LENGTH = HUGE_PIECES.reduce((sum, piece) => sum + piece.length, 0);
mock.scenario("huge", { pieces: HUGE_PIECES });
mock.scenario("hugeslow", { pieces: HUGE_PIECES, pieceMs: 5 });
const HUGE = storedPrompt({ id: "e2e-huge", name: "E2E Huge", prompt: "huge Expand the text.", order: 0, shortcut: "CommandOrControl+Shift+KeyK" });
// The same answer a piece every 5 ms, so that Escape comes while it streams.
const HUGE_SLOW = storedPrompt({ id: "e2e-huge-slow", name: "E2E Huge Slow", prompt: "hugeslow Expand the text.", order: 1, shortcut: "CommandOrControl+Shift+KeyL" });
const ANSWER_LENGTH = `(${ANSWER_TEXT} ?? '').length`;

// A prompt-flow test with its own stores.
function flowTestWith(name, stores, fn) {
  return runner.test(name, async (t) => {
    mock.reset();
    const mq = await startProgram(t, { binary: bin.program, mock, stores });
    const app = await startTextApp(t, { binary: bin.textApp, text: TEXT, select: SELECTION, clipboard: "OLD" });
    await fn(t, { mq, app });
  });
}

await flowTestWith("a 4 MiB answer in 4,096 pieces is shown whole, and Escape while another streams hides the window and ends its request", { prompts: [HUGE, HUGE_SLOW] }, async (t, { mq, app }) => {
  await x.key(KEYS.rewrite);
  await waitPromptOpen(mq);
  await mq.promptPage.waitFor("the whole 4 MiB answer, ready", `${ANSWER_LENGTH} === ${HUGE_LENGTH} && (${STATUS_LINE} ?? '').startsWith('Ready to copy')`, { timeoutMs: 60_000 });
  await x.key("Escape");
  await waitPromptHidden(mq);

  await app.activate();
  await x.key(KEYS.slow);
  await waitPromptOpen(mq);
  await mq.promptPage.waitFor("a megabyte of the slow answer", `${ANSWER_LENGTH} > 1048576`, { timeoutMs: 60_000 });
  const shownAtEscape = await mq.promptPage.evaluate(ANSWER_LENGTH);
  await x.key("Escape");
  await waitPromptHidden(mq);
  await mq.promptPage.waitFor("the prompt page to show nothing", "document.querySelector('#root')?.childElementCount === 0");
  await waitActive(app.xid, "the text application");
  const request = lastRequest("hugeslow");
  await waitFor("the mock to see the connection closed", () => request.closedByClient);
  assert(!request.finished, "the slow answer ran to its end");
  assertEqual(await mq.promptPage.evaluate("1 + 1"), 2, "the prompt page's answer after Escape");
  assertEqual(app.text(), TEXT, "the text application's text");
  t.note(`Escape pressed with ${shownAtEscape} of ${HUGE_LENGTH} characters shown; the mock had sent ${request.piecesSent} pieces`);
});

const MANY = Array.from({ length: 10_000 }, (_, i) =>
  storedPrompt({ id: `e2e-many-${i}`, name: `Many ${i + 1}`, prompt: i === 0 ? "fast Rewrite the text." : `Prompt number ${i + 1}.`, order: i, shortcut: i === 0 ? "CommandOrControl+Shift+KeyK" : null }),
);
const CARDS = "[...document.querySelectorAll('main [role=button]')].map((card) => card.textContent)";

// 160 lines, a line every 40 ms: several windows' worth, long enough to watch it follow.
const LONG = storedPrompt({ id: "e2e-long", name: "E2E Long", prompt: "long Expand the text.", order: 0, shortcut: "CommandOrControl+Shift+KeyK" });
const LONG_LINES = 160;
mock.scenario("long", { pieces: Array.from({ length: LONG_LINES }, (_, i) => `line ${i + 1} of the long answer\n`), pieceMs: 40 });
// The result view's scroll position: {top, bottom gap, scrollable height}.
const SCROLL = `(() => { const v = document.querySelector('[data-testid=answer]')?.closest('.overflow-y-auto'); return v && { top: v.scrollTop, gap: v.scrollHeight - v.clientHeight - v.scrollTop, range: v.scrollHeight - v.clientHeight }; })()`;

await flowTestWith("a long streamed answer keeps its newest line in view, then scrolls with the wheel, Page Up, Page Down and the arrow keys", { prompts: [LONG] }, async (t, { mq }) => {
  await x.key(KEYS.rewrite);
  await waitPromptOpen(mq);
  // While it streams, each new line shows at the bottom of the view.
  await mq.promptPage.waitFor("a third of the answer, scrolled to its newest line", `(${ANSWER_LENGTH}) > 0 && (${ANSWER_TEXT}).split("\\n").length > ${LONG_LINES / 3} && (${SCROLL}).range > 0 && (${SCROLL}).gap <= 8`, { timeoutMs: 60_000 });
  await mq.promptPage.waitFor("the whole answer, ready", `(${ANSWER_TEXT} ?? '').includes("line ${LONG_LINES} of") && (${STATUS_LINE} ?? '').startsWith('Ready to copy')`, { timeoutMs: 60_000 });
  const end = await mq.promptPage.evaluate(SCROLL);
  assert(end.gap <= 8 && end.range > 400, `the finished answer is not shown at its end: ${JSON.stringify(end)}`);

  // The wheel over the answer, then the keys: each moves the view the way it says, and the
  // pointer stays over the answer (no click: the focus stays where the page put it).
  const window = await x.windowState(mq.prompt);
  await x.movePointer(window.x + Math.floor(window.width / 2), window.y + Math.floor(window.height / 2) + 40);
  const moves = async (what, press, moved) => {
    const before = (await mq.promptPage.evaluate(SCROLL)).top;
    await waitFor(`the answer to scroll with ${what}`, async () => {
      const now = (await mq.promptPage.evaluate(SCROLL)).top;
      if (moved(now, before)) return true;
      await press();
      return false;
    }, { timeoutMs: 30_000 });
  };
  await moves("the wheel up", () => x.xdotool("click", "4"), (now, before) => now < before - 100);
  await moves("Page Up", () => x.key("Page_Up"), (now, before) => now < before - 200);
  await moves("the wheel down", () => x.xdotool("click", "5"), (now, before) => now > before + 100);
  await moves("Page Down", () => x.key("Page_Down"), (now, before) => now > before + 200);
  await moves("the up arrow", () => x.key("Up"), (now, before) => now < before);
  await moves("the down arrow", () => x.key("Down"), (now, before) => now > before);
  // Scrolled keys are the page's: none of them ran or closed anything.
  assertEqual(mock.requests.length, 1, "requests sent while scrolling");
  assert((await x.windowState(mq.prompt))?.mapped, "the prompt window hid while scrolling");
});

await flowTestWith("ten thousand prompts: the prompts page lists them drawing only a window's worth of cards, and a prompt's shortcut runs", { prompts: MANY }, async (t, { mq }) => {
  const first = await mq.mainPage.waitFor("the first card", `(() => { const cards = ${CARDS}; return cards.length && cards[0].includes('Many 1') ? cards : null; })()`, { timeoutMs: 60_000 });
  assert(first.length < 100, `the page drew ${first.length} cards of 10,000`);
  const elements = await mq.mainPage.evaluate("document.getElementsByTagName('*').length");
  assert(elements < 5000, `the configuration page holds ${elements} elements with 10,000 prompts`);
  await mq.mainPage.evaluate("(() => { const main = document.querySelector('main'); main.scrollTop = main.scrollHeight; return true; })()");
  const last = await mq.mainPage.waitFor("the last card once scrolled to the end", `(() => { const cards = ${CARDS}; return cards.some((c) => c.includes('#10000')) ? cards : null; })()`);
  assert(last.length < 100, `the page drew ${last.length} cards at the end of the list`);
  t.note(`cards drawn: ${first.length} at the top, ${last.length} at the end; elements in the page: ${elements}`);

  await x.key(KEYS.rewrite);
  await waitPromptOpen(mq);
  await waitForAnswer(mq, ANSWER);
  assertEqual(lastRequest("fast").body.input, `${MANY[0].prompt} \n\n${SELECTED}`, "input sent to the service");
});

// Each row: stores written by hand with values of the wrong type, the cards' names that must
// show, and the values the console must name.
const WRONG_TYPED = [
  [
    "numbers and objects where texts belong",
    {
      "prompts.json": { prompts: [
        { ...storedPrompt({ id: "w-1", name: "Number shortcut", prompt: "p", order: 0 }), shortcut: 5 },
        { ...storedPrompt({ id: "w-2", name: "Object shortcut", prompt: "p", order: 1 }), shortcut: { key: "K" } },
        { ...storedPrompt({ id: "w-3", name: "Object prompt", prompt: "p", order: 2 }), prompt: { text: "x" } },
        { ...storedPrompt({ id: "w-4", name: "n", prompt: "p", order: 3 }), name: 42, showDiff: "yes", useSelectedText: 0, model: [], provider: null },
      ] },
      "theme.json": { theme: { mode: "dark" } },
      "settings.json": { OPENAI_STREAMING_ENABLED: "no", BETA_CHANNEL_ENABLED: 1 },
      "global-shortcut.json": { shortcut: 7 },
    },
    ["Number shortcut", "Object shortcut", "Object prompt", "Untitled Prompt"],
    ["The shortcut of prompt \"w-1\" is stored as 5", "The shortcut of prompt \"w-2\" is stored as {\"key\":\"K\"}", "The prompt of prompt \"w-3\"", "The name of prompt \"w-4\" is stored as 42", "The theme is stored as {\"mode\":\"dark\"}", "The setting OPENAI_STREAMING_ENABLED is stored as \"no\"", "The universal shortcut is stored as 7"],
  ],
  [
    "a theme that holds a space",
    { "prompts.json": { prompts: [storedPrompt({ id: "w-5", name: "Plain", prompt: "p", order: 0 })] }, "theme.json": { theme: "dark " } },
    ["Plain"],
    ["The theme is stored as \"dark \""],
  ],
];

for (const [what, files, names, named] of WRONG_TYPED) {
  await runner.test(`a hand-edited store with ${what}: the configuration page renders, names each dropped value, and the files stay as they were`, async (t) => {
    const texts = Object.fromEntries(Object.entries(files).map(([name, value]) => [name, JSON.stringify(value, null, 2)]));
    const mq = await startProgram(t, { binary: bin.program, mock, stores: { files: texts } });
    const shown = await mq.mainPage.waitFor("the prompt cards", `(() => { const cards = ${CARDS}; return cards.length === ${names.length} ? cards : null; })()`);
    names.forEach((name, i) => assert(shown[i].includes(name), `card ${i + 1} does not show ${JSON.stringify(name)}: ${JSON.stringify(shown[i])}`));
    const theme = await mq.mainPage.evaluate("document.documentElement.className");
    assert(/^(light|dark)$/.test(theme), `the page's theme class: ${JSON.stringify(theme)}`);
    // The settings page reads the settings and the universal shortcut.
    await clickInPage(mq.mainPage, mq.main, "button", "Settings");
    await mq.mainPage.waitFor("the settings page", `!!document.querySelector('[aria-label="Toggle OpenAI streaming responses"]')`);
    for (const line of named) await waitFor(`the console naming ${line}`, () => mq.proc.stderr().includes(line));
    // Stores are written when the program ends: what the page read must not have replaced them.
    await trayMenu("Down", "Down", "Down", "Return"); // "Quit"
    assertEqual(await t.procs.waitExit(mq.proc, "the program", 15_000), { code: 0, signal: null }, "how the program ended after Quit");
    // The store writes members in its own order.
    const canonical = (value) =>
      Array.isArray(value) ? value.map(canonical) : value && typeof value === "object" ? Object.fromEntries(Object.keys(value).sort().map((k) => [k, canonical(value[k])])) : value;
    // Every stored member as it was (the store adds the defaults of the keys it lacked).
    for (const [name, value] of Object.entries(files)) {
      const after = readStore(mq.storeFolder, name);
      assertEqual(canonical(Object.fromEntries(Object.keys(value).map((k) => [k, after[k]]))), canonical(value), `${name} after the run`);
    }
  });
}

// ---- the prompt window on a compositing desktop ----

// The grey level (0 to 255) of the screen, as the compositor shows it, at each of `points`.
async function screenGreys(file, points) {
  await x.screenshot(file);
  const format = points.map(({ x: px, y: py }) => `%[fx:round(255*p{${px},${py}})]`).join(",");
  const levels = await x.tool("convert", [file, "-colorspace", "gray", "-format", format, "info:"]);
  return levels.trim().split(",").map(Number);
}

// The page draws the window's shadow into the margin of an RGBA window; what one opening drew
// must not stay under the next one's drawing.
await runner.test("with a compositing manager the prompt window's shadow is as light at the 15th opening as at the first", async (t) => {
  assertEqual(await keysDown(), [], "keys held down before the test");
  t.procs.start("xcompmgr", "xcompmgr", []);
  // xcompmgr takes the compositing selection with a window of its own.
  await waitFor("xcompmgr to run", async () => (await x.allWindows()).some((w) => w.name === "xcompmgr"));
  mock.reset();
  t.mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
  const mq = t.mq;
  assertEqual(await mq.promptPage.evaluate("document.documentElement.classList.contains('composited')"), true, "the prompt page's composited mark");
  await waitActive(mq.main, '"main" at start');
  const openings = [];
  for (let opening = 1; opening <= 15; opening++) {
    await mq.mainPage.evaluate(`window.__MQ_IPC__.invoke("plugin:clipboard-manager|write_text", { text: "opening ${opening}" }).then(() =>
      window.__MQ_IPC__.invoke("open_prompt_window", { context: { prompt_id: "${REWRITE.id}", use_selected_text: false } }))`);
    await waitPromptOpen(mq);
    await waitForAnswer(mq, ANSWER);
    // In the left margin half way down (the shadow over the configuration window behind), and
    // where the card's rounded top left corner is anti-aliased.
    const state = await x.windowState(mq.prompt);
    const points = [
      { x: state.x + 4, y: state.y + Math.round(state.height / 2) },
      { x: state.x + 12, y: state.y + 12 },
    ];
    // The same levels on two screenshots in a row: the opening's drawing has settled.
    const file = path.join(t.dir, `opening-${opening}.png`);
    let last = null;
    const levels = await waitFor(`the window's edge at opening ${opening} to settle`, async () => {
      const now = await screenGreys(file, points);
      const settled = JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return settled && now;
    });
    openings.push(levels);
    await x.key("Escape");
    await waitPromptHidden(mq);
  }
  const [shadow, corner] = [0, 1].map((i) => openings.map((levels) => levels[i]));
  t.note(`grey levels at each opening: shadow ${shadow.join(", ")}; corner ${corner.join(", ")}`);
  assert(shadow[0] > 100, `the shadow's first level ${shadow[0]} is not over a light window`);
  for (const [what, levels] of [["shadow", shadow], ["corner", corner]]) {
    assert(Math.max(...levels) - Math.min(...levels) <= 6, `the ${what} changed from opening to opening: ${levels.join(", ")}`);
  }
  const complaints = mq.proc.stderr().split("\n").filter((line) => /-(WARNING|CRITICAL) \*\*/.test(line));
  assertEqual(complaints, [], "toolkit warnings on standard error over the openings");
});

// ---- a shortcut at once after start ----

// The web process is shared by both pages; an opening while the configuration page is still
// loading must not bring it down. Pressed the moment the setup step ends, on fresh starts.
await runner.test("a prompt shortcut pressed at once after start opens the prompt page without a web-process crash and sends one request", async (t) => {
  for (let round = 1; round <= 3; round++) {
    assertEqual(await keysDown(), [], `keys held down before start ${round}`);
    mock.reset();
    // Each round's text application reports into a folder of its own.
    const dir = path.join(t.dir, `start-${round}`);
    fs.mkdirSync(dir);
    const app = await startTextApp(Object.assign(Object.create(t), { dir }), { binary: bin.textApp, text: TEXT, select: SELECTION, clipboard: "OLD" });
    const mq = await startProgram(t, { binary: bin.program, mock, stores: STORES, name: `early-${round}`, afterSetup: () => x.key(KEYS.rewrite) });
    await waitForAnswer(mq, ANSWER);
    assertEqual(mock.requests.length, 1, `requests to the service after start ${round}`);
    lastRequest("fast");
    const crashes = mq.proc.stderr().split("\n").filter((line) => line.startsWith("Failed to keep the web process of window"));
    assertEqual(crashes, [], `web-process endings after start ${round}`);
    await x.key("Escape");
    await waitPromptHidden(mq);
    assertEqual(mock.requests.length, 1, `requests to the service once the window hid (start ${round})`);
    mq.mainPage.close();
    mq.promptPage.close();
    await t.procs.stop(mq.proc);
    await t.procs.stop(app.proc);
  }
});

// ---- the configuration window's own input ----

// Where the drag strip can be pressed: a point of it that nothing covers, in screen pixels.
async function dragStripPoint(mq) {
  const origin = await x.windowState(mq.main);
  const place = await mq.mainPage.waitFor("the drag strip", `(() => {
    const strip = document.querySelector("[data-drag-region]");
    if (!strip) return null;
    const r = strip.getBoundingClientRect();
    for (let px = Math.round(r.right) - 40; px > r.left; px -= 40) {
      const py = Math.round(r.top + r.height / 2);
      if (document.elementFromPoint(px, py) === strip) return { x: px, y: py };
    }
    return null;
  })()`);
  return { x: origin.x + place.x, y: origin.y + place.y };
}

const maximised = async (id) => (await x.property(id, "_NET_WM_STATE")).includes("_NET_WM_STATE_MAXIMIZED_VERT");

await runner.group("configuration window input", [
  [
    "a double click on the drag strip maximises \"main\" and another restores it; a press moved a few pixels moves the window",
    async (t) => {
      assertEqual(await keysDown(), [], "keys held down before the test");
      t.mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
      const { main } = t.mq;
      await waitActive(main, '"main" at start');
      for (const want of [true, false]) {
        const at = await dragStripPoint(t.mq);
        await x.movePointer(at.x, at.y);
        await x.xdotool("click", "--repeat", "2", "--delay", "120", "1");
        await waitFor(want ? '"main" maximised by the double click' : '"main" restored by the double click', async () => (await maximised(main)) === want);
      }
      const before = await x.windowState(main);
      const at = await dragStripPoint(t.mq);
      await x.movePointer(at.x, at.y);
      await x.xdotool("mousedown", "1");
      await x.movePointer(at.x + 10, at.y + 6);
      // The window manager moves the window on the pointer's motions after its move began, which
      // may be after any given motion: keep moving near the end point until the window follows.
      try {
        let step = 0;
        await waitFor('"main" to follow the pointer', async () => {
          step = 1 - step;
          await x.movePointer(at.x + 80 + 2 * step, at.y + 50 + 2 * step);
          return (await x.windowState(main)).x >= before.x + 40;
        });
      } finally {
        await x.xdotool("mouseup", "1");
      }
      const after = await x.windowState(main);
      assert(after.y >= before.y + 20, `"main" moved across but not down: from ${JSON.stringify(before)} to ${JSON.stringify(after)}`);
      assert(!(await maximised(main)), '"main" is maximised after the move');
    },
  ],
]);

await runner.test("after a left click on the tray icon shows \"main\", the first click in it counts", async (t) => {
  assertEqual(await keysDown(), [], "keys held down before the test");
  t.mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
  const { main, mainPage } = t.mq;
  await waitActive(main, '"main" at start');
  await hideMain(t);
  await mainPage.waitFor("the prompts view", `(${js.stateOf("button", "Add Prompt")})?.visible === true`);
  await clickTrayIcon("1");
  await waitFor('"main" to be shown', async () => (await x.windowState(main))?.mapped);
  await waitActive(main, '"main" after the left click');
  // One click, at a hand's pace after the window came: it must reach the page.
  await clickInPage(mainPage, main, "button", "Settings");
  await mainPage.waitFor("the Settings view after one click", `(${js.stateOf("#launch-at-login")})?.visible === true`);
  assert(!(await menuShown()), "the tray menu is still open");
});

const tunnels = [...new Set(mock.refusedTunnels)];
if (tunnels.length > 0) console.log(`e2e: HTTPS tunnels the program asked for and the mock refused: ${tunnels.join(", ")}`);
await mock.stop();
process.exitCode = runner.summary() ? 0 : 1;
