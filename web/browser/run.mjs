// Browser tests of the built pages: each page in headless Chromium with a scripted native
// bridge, under the light and the dark colour scheme, with screenshots of both pages.
//
//   node browser/run.mjs <absolute path of the built pages folder>
//
// Screenshots go to $MQ_SCREENSHOT_DIR, or to "browser-screenshots" beside the pages folder.
// Prints one line per check; exits 1 when any check fails.
import { existsSync, mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { bundleScriptedNative } from "./scriptedNative.mjs";
import { servePages } from "./server.mjs";

const CHROMIUM = "/usr/bin/chromium";
// Bound of every single wait, and of the whole run.
const WAIT_MS = 15_000;
const RUN_MS = 240_000;
// The flags that keep Chromium off the network and quiet as root on a closed machine.
// Playwright adds --headless and --no-sandbox and gives each launch a new, empty profile.
const CHROMIUM_FLAGS = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
// The native windows' sizes.
const CONFIG_VIEWPORT = { width: 1200, height: 900 };
const PROMPT_VIEWPORT = { width: 700, height: 450 };

const SCREENSHOTS = ["config-onboarding", "config-prompts", "config-card-tooltip", "config-settings", "prompt-input", "prompt-result"];

function usage(message) {
  console.error(`run.mjs: ${message}\nusage: node browser/run.mjs <absolute path of the built pages folder>`);
  process.exit(2);
}

const pagesDir = process.argv[2];
if (!pagesDir || !path.isAbsolute(pagesDir)) usage("the pages folder must be given as an absolute path");
for (const file of ["index.html", "prompt.html"]) {
  if (!existsSync(path.join(pagesDir, file))) usage(`${path.join(pagesDir, file)} does not exist; build the pages first`);
}
if (!existsSync(CHROMIUM)) usage(`${CHROMIUM} does not exist`);
// The build writes the pages' content security policies beside the pages folder.
const policiesFile = path.join(path.dirname(pagesDir), "page_policies.json");
if (!existsSync(policiesFile)) usage(`${policiesFile} does not exist; build the program first`);
const policies = JSON.parse(readFileSync(policiesFile, "utf8"));
const shotDir = path.resolve(process.env.MQ_SCREENSHOT_DIR || path.join(path.dirname(pagesDir), "browser-screenshots"));
mkdirSync(shotDir, { recursive: true });
// Screenshots of an earlier run must not pass for this run's.
for (const name of SCREENSHOTS) for (const scheme of ["light", "dark"]) rmSync(path.join(shotDir, `${name}-${scheme}.png`), { force: true });

const HOUR = 3_600_000;
const NOW = Date.now();
const prompt = (id, name, text, order, extra = {}) => ({
  id,
  name,
  prompt: text,
  order,
  shortcut: null,
  provider: "openai",
  model: "gpt-5-mini",
  showDiff: false,
  useSelectedText: true,
  createdAt: NOW - 72 * HOUR,
  updatedAt: NOW - 3 * HOUR,
  ...extra,
});
const FIX = prompt("p-fix", "Fix grammar", "Fix the grammar and spelling of the text.", 0, { shortcut: "Ctrl+Alt+G" });
const TONE = prompt("p-tone", "Friendly tone", "Rewrite the text in a warm, friendly tone.", 1, { model: "gpt-4.1" });
const SHORTER = prompt("p-short", "Make it shorter", "Shorten the text to half its length.", 2);
// Stored out of order: the page lists prompts by their order field.
const STORED_PROMPTS = { "prompts.json": { prompts: [SHORTER, FIX, TONE] } };
const STATS = { tokens: { total: 1234, input: 1000, output: 234 }, duration: 2345 };

let browser = null;
let scriptedNative = null;
let server = null;

// Ends Chromium and the server, once; every caller waits for the same ending.
let ending = null;
function shutDown() {
  ending ??= (async () => {
    if (browser) await bounded(browser.close(), 10_000, "closing Chromium").catch((e) => console.error(String(e)));
    if (server) await bounded(server.close(), 5_000, "stopping the page server").catch((e) => console.error(String(e)));
  })();
  return ending;
}

function bounded(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Ends the run early: Chromium is closed (which removes its profile) before the process exits.
let stopping = false;
function abort(reason) {
  if (stopping) return;
  stopping = true;
  console.log(`FAIL ${reason}`);
  void shutDown().finally(() => process.exit(1));
}
const watchdog = setTimeout(() => abort(`the browser tests took longer than ${RUN_MS / 1000} s`), RUN_MS);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(signal, () => abort(`the browser tests were stopped by ${signal}`));

class CheckFailure extends Error {}
function expect(condition, message) {
  if (!condition) throw new CheckFailure(message);
}
const show = (value) => JSON.stringify(value);
// A failure as one line of the report, without terminal colours.
const oneLine = (error) =>
  String(error instanceof Error ? error.message : error)
    .replace(/\x1b\[[0-9;]*m/g, "")
    .split("\n")
    .map((line) => line.trim())
    .filter(Boolean)
    .join(" | ");

// Opens `file` of the pages in a fresh context under `scheme` with the scripted native side
// seeded from `setup`. Requests that leave the page server are refused and recorded.
async function openPage(file, scheme, setup, { viewport, blockScripts = false }) {
  const context = await browser.newContext({ viewport, locale: "en-US", timezoneId: "UTC", deviceScaleFactor: 1 });
  context.setDefaultTimeout(WAIT_MS);
  const record = { pageErrors: [], consoleErrors: [], offsite: [] };
  await context.route("**/*", (route) => {
    const request = route.request();
    if (!request.url().startsWith(`${server.origin}/`)) {
      record.offsite.push(request.url());
      return route.abort("blockedbyclient");
    }
    if (blockScripts && request.resourceType() === "script") return route.abort("blockedbyclient");
    return route.continue();
  });
  await context.addInitScript({ content: scriptedNative(setup) });
  const page = await context.newPage();
  page.on("pageerror", (error) => record.pageErrors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") record.consoleErrors.push(message.text());
  });
  await page.emulateMedia({ colorScheme: scheme });
  await page.goto(`${server.origin}/${file}`, { waitUntil: "load" });
  return { context, page, record };
}

const fakeCalls = (page, cmd) => page.evaluate((name) => window.__MQ_FAKE__.calls.filter((c) => c.cmd === name).map((c) => c.args), cmd);

// The page ran without an uncaught error or a console error, asked only for commands the
// fake answers, fetched nothing beyond the page server and found every file it asked for.
async function expectClean({ page, record }) {
  const unanswered = await page.evaluate(() => window.__MQ_FAKE__.unanswered);
  expect(record.pageErrors.length === 0, `uncaught page errors: ${show(record.pageErrors)}`);
  expect(unanswered.length === 0, `commands the fake does not answer: ${show(unanswered)}`);
  expect(record.consoleErrors.length === 0, `console errors: ${show(record.consoleErrors)}`);
  expect(record.offsite.length === 0, `requests beyond the page server: ${show(record.offsite)}`);
  expect(server.missing.length === 0, `files not found: ${show(server.missing)}`);
}

// The rendered page follows the scheme: its root class and how light the body's colour is.
async function expectScheme(page, scheme) {
  const { classes, lightness } = await page.evaluate(() => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const ctx = canvas.getContext("2d");
    ctx.fillStyle = getComputedStyle(document.body).backgroundColor;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b] = ctx.getImageData(0, 0, 1, 1).data;
    return { classes: [...document.documentElement.classList], lightness: (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 };
  });
  expect(classes.includes(scheme) && !classes.includes(scheme === "dark" ? "light" : "dark"), `the html element's classes are ${show(classes)} under ${scheme}`);
  expect(scheme === "dark" ? lightness < 0.3 : lightness > 0.7, `the body's lightness is ${lightness.toFixed(2)} under ${scheme}`);
}

async function screenshot(page, name, scheme) {
  // The caret and animations must not make the pictures differ between runs.
  await page.screenshot({ path: path.join(shotDir, `${name}-${scheme}.png`), animations: "disabled", caret: "hide" });
}

async function answerText(page) {
  return page.getByTestId("answer").textContent();
}

async function waitForStream(page) {
  try {
    await page.waitForFunction(() => window.__MQ_FAKE__.streams.length > 0, null, { timeout: WAIT_MS });
  } catch {
    throw new CheckFailure(`no streamed request started within ${WAIT_MS / 1000} s`);
  }
  return page.evaluate(() => window.__MQ_FAKE__.streams[0]);
}

async function send(page, channel, message) {
  const delivered = await page.evaluate(([c, m]) => window.__MQ_FAKE__.send(c, m), [channel, message]);
  expect(delivered, `the channel ${channel} was closed before ${show(message)}`);
}

async function waitForAnswer(page, text) {
  const answer = page.getByTestId("answer");
  try {
    await answer.filter({ hasText: text }).waitFor({ timeout: WAIT_MS });
  } catch {
    throw new CheckFailure(`the answer shows ${show(await answer.textContent().catch(() => null))}, not ${show(text)}`);
  }
  const shown = await answerText(page);
  expect(shown === text, `the answer shows ${show(shown)}, not ${show(text)}`);
}

const checks = [];
const check = (name, run) => checks.push({ name, run });

for (const scheme of ["light", "dark"]) {
  check(`the head script marks the html element "${scheme}" before any page script runs (${scheme})`, async () => {
    for (const file of ["index.html", "prompt.html"]) {
      const opened = await openPage(file, scheme, { apiKey: "sk-test" }, { viewport: CONFIG_VIEWPORT, blockScripts: true });
      try {
        const state = await opened.page.evaluate(() => ({
          classes: [...document.documentElement.classList],
          rendered: document.getElementById("root").childElementCount,
          calls: window.__MQ_FAKE__.calls.length,
        }));
        expect(state.rendered === 0 && state.calls === 0, `${file}: a page script ran although the scripts were held back`);
        expect(show(state.classes) === show([scheme]), `${file}: the html element's classes are ${show(state.classes)} under ${scheme}`);
      } finally {
        await opened.context.close();
      }
    }
  });

  check(`configuration page without a key shows the onboarding card (${scheme})`, async () => {
    const opened = await openPage("index.html", scheme, { apiKey: null, files: STORED_PROMPTS }, { viewport: CONFIG_VIEWPORT });
    const { page } = opened;
    try {
      await page.getByRole("heading", { name: "Welcome to Marrowquill" }).waitFor();
      await page.getByLabel("OpenAI API Key").waitFor();
      expect((await page.getByRole("button", { name: "Settings" }).count()) === 0, "the sidebar is shown without a key");
      const asked = await fakeCalls(page, "plugin:keyring|get_password");
      expect(asked.length > 0 && asked.every((a) => a.service === "openai" && a.user === "marrow_quill"), `the key was asked for as ${show(asked)}`);
      await expectScheme(page, scheme);
      await expectClean(opened);
      await screenshot(page, "config-onboarding", scheme);
    } finally {
      await opened.context.close();
    }
  });

  check(`configuration page with a key shows the sidebar and the stored prompts in order (${scheme})`, async () => {
    const opened = await openPage("index.html", scheme, { apiKey: "sk-test", files: STORED_PROMPTS }, { viewport: CONFIG_VIEWPORT });
    const { page } = opened;
    try {
      await page.getByRole("button", { name: "Prompts" }).waitFor();
      await page.getByRole("button", { name: "Settings" }).waitFor();
      await page.getByRole("heading", { name: "Prompts" }).waitFor();
      await page.getByText("v1.1.1", { exact: true }).waitFor();
      const names = [FIX, TONE, SHORTER].map((p) => p.name);
      for (const name of names) await page.getByText(name, { exact: true }).waitFor();
      const tops = await Promise.all(names.map(async (name) => (await page.getByText(name, { exact: true }).boundingBox()).y));
      expect(tops[0] < tops[1] && tops[1] < tops[2], `the prompts are listed out of order (tops ${show(tops)})`);
      expect((await page.getByText("Welcome to Marrowquill").count()) === 0, "the onboarding card is shown with a key");
      await expectScheme(page, scheme);
      await expectClean(opened);
      await screenshot(page, "config-prompts", scheme);
    } finally {
      await opened.context.close();
    }
  });

  check(`a card's icon buttons show their names when the pointer rests on them; the settings page opens (${scheme})`, async () => {
    const opened = await openPage("index.html", scheme, { apiKey: "sk-test", files: STORED_PROMPTS }, { viewport: CONFIG_VIEWPORT });
    const { page } = opened;
    try {
      for (const name of ["Move down", "Delete"]) {
        await page.getByRole("button", { name, exact: true }).first().hover();
        // The named element is for screen readers; the drawn tip is the popup around it.
        const tip = page.getByRole("tooltip");
        await tip.waitFor({ state: "attached" });
        const text = await tip.textContent();
        expect(text === name, `the tooltip over "${name}" reads ${show(text)}`);
        await page.locator("[data-radix-popper-content-wrapper]").getByText(name, { exact: true }).first().waitFor();
      }
      await screenshot(page, "config-card-tooltip", scheme);
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByText("Danger Zone", { exact: true }).waitFor();
      await page.getByText("Universal Prompt Window Shortcut", { exact: true }).scrollIntoViewIfNeeded();
      await expectClean(opened);
      await screenshot(page, "config-settings", scheme);
    } finally {
      await opened.context.close();
    }
  });

  check(`prompt page shows a manual request's text in the input view and runs nothing (${scheme})`, async () => {
    const content = "Their going to the libary tomorow to return the books they borrowed.";
    const pending = { prompt_id: "", source: "manual", content };
    const opened = await openPage("prompt.html", scheme, { apiKey: "sk-test", files: STORED_PROMPTS, pending }, { viewport: PROMPT_VIEWPORT });
    const { page } = opened;
    try {
      const input = page.getByPlaceholder("Enter your text here...");
      await input.waitFor();
      expect((await input.inputValue()) === content, `the input holds ${show(await input.inputValue())}`);
      await page.getByRole("button", { name: "Send" }).waitFor();
      expect((await fakeCalls(page, "stream_llm")).length === 0, "a manual request started a run");
      await expectScheme(page, scheme);
      await expectClean(opened);
      await screenshot(page, "prompt-input", scheme);
    } finally {
      await opened.context.close();
    }
  });

  check(`prompt page streams a clipboard request's answer, then shows its stats (${scheme})`, async () => {
    const content = "teh quick brown fox jumpd over the lazy dog";
    const pending = { prompt_id: FIX.id, source: "clipboard", content };
    const opened = await openPage("prompt.html", scheme, { apiKey: "sk-test", files: STORED_PROMPTS, pending }, { viewport: PROMPT_VIEWPORT });
    const { page } = opened;
    try {
      const channel = await waitForStream(page);
      const [args] = await fakeCalls(page, "stream_llm");
      const expected = { apiKey: "sk-test", model: FIX.model, promptTemplate: FIX.prompt, text: content, onMessage: channel };
      expect(show(args) === show(expected), `stream_llm was called with ${show(args)}`);
      expect(/^__CHANNEL__:\d+$/.test(channel), `the channel travelled as ${show(channel)}`);

      const pieces = ["The quick brown fox ", "jumped over ", "the lazy dog."];
      await send(page, channel, { event: "Token", data: { delta: pieces[0] } });
      await send(page, channel, { event: "Token", data: { delta: pieces[1] } });
      await waitForAnswer(page, pieces[0] + pieces[1]);
      await page.getByText("Streaming…", { exact: true }).waitFor();
      await send(page, channel, { event: "Token", data: { delta: pieces[2] } });
      await waitForAnswer(page, pieces.join(""));

      await send(page, channel, { event: "Complete", data: { text: pieces.join(""), stats: STATS } });
      await page.getByText("1,234 tokens · 2.3s", { exact: true }).waitFor();
      await page.getByText("Ready to copy", { exact: true }).waitFor();
      await waitForAnswer(page, pieces.join(""));
      await page.getByRole("button", { name: "Copy & close" }).waitFor();
      expect(await page.getByRole("button", { name: "Copy & close" }).isEnabled(), "Copy & close is disabled with an answer");
      expect((await fakeCalls(page, "stream_llm")).length === 1, "the request ran more than once");
      await expectScheme(page, scheme);
      await expectClean(opened);
      await screenshot(page, "prompt-result", scheme);
    } finally {
      await opened.context.close();
    }
  });

  check(`prompt page keeps a long answer's last line in view when it comes with the end of the stream (${scheme})`, async () => {
    const pending = { prompt_id: FIX.id, source: "clipboard", content: "some text" };
    const opened = await openPage("prompt.html", scheme, { apiKey: "sk-test", files: STORED_PROMPTS, pending }, { viewport: PROMPT_VIEWPORT });
    const { page } = opened;
    try {
      const channel = await waitForStream(page);
      const lines = Array.from({ length: 80 }, (_, i) => `line ${i + 1} of a long answer\n`);
      await send(page, channel, { event: "Token", data: { delta: lines.slice(0, -1).join("") } });
      await waitForAnswer(page, lines.slice(0, -1).join(""));
      // The last piece and the end of the stream in one task, as the native side's batch brings them.
      await page.evaluate(([c, last, whole, stats]) => {
        window.__MQ_FAKE__.send(c, { event: "Token", data: { delta: last } });
        window.__MQ_FAKE__.send(c, { event: "Complete", data: { text: whole, stats } });
      }, [channel, lines.at(-1), lines.join(""), STATS]);
      await page.getByText("Ready to copy", { exact: true }).waitFor();
      const gap = await page.getByTestId("answer").evaluate((answer) => {
        const view = answer.closest("[tabindex='-1']");
        return view.scrollHeight - view.clientHeight - view.scrollTop;
      });
      expect(gap <= 8, `the view ends ${gap} px above the answer's last line`);
    } finally {
      await opened.context.close();
    }
  });

  check(`prompt page shows markup in an answer as text (${scheme})`, async () => {
    const pending = { prompt_id: FIX.id, source: "clipboard", content: "some text" };
    const opened = await openPage("prompt.html", scheme, { apiKey: "sk-test", files: STORED_PROMPTS, pending }, { viewport: PROMPT_VIEWPORT });
    const { page } = opened;
    try {
      const channel = await waitForStream(page);
      const pieces = ['<img src="x" onerror="window.__mqInjected = 1">', "<b>bold</b> &amp; ", "<script>window.__mqInjected = 2</script>"];
      const text = pieces.join("");
      const noElements = async (when) => {
        // The answer's own blocks are marked; any other element was made from the answer's text.
        const children = await page.getByTestId("answer").evaluate((answer) => answer.querySelectorAll("*:not([data-text-block])").length);
        expect(children === 0, `${when}: the answer holds ${children} element(s) made from its text`);
        expect((await page.evaluate(() => window.__mqInjected)) === undefined, `${when}: script in the answer ran`);
      };
      for (const delta of pieces) await send(page, channel, { event: "Token", data: { delta } });
      await waitForAnswer(page, text);
      await noElements("while streaming");
      await send(page, channel, { event: "Complete", data: { text, stats: STATS } });
      await page.getByText("Ready to copy", { exact: true }).waitFor();
      await waitForAnswer(page, text);
      await noElements("once complete");
      await expectClean(opened);
    } finally {
      await opened.context.close();
    }
  });
}

check(`the screenshots are in ${shotDir}`, async () => {
  const missing = [];
  for (const name of SCREENSHOTS) {
    for (const scheme of ["light", "dark"]) {
      const file = path.join(shotDir, `${name}-${scheme}.png`);
      const png = existsSync(file) && statSync(file).size > 1000 && readFileSync(file).subarray(1, 4).toString() === "PNG";
      if (!png) missing.push(path.basename(file));
    }
  }
  expect(missing.length === 0, `missing or not a picture: ${missing.join(", ")}`);
});

let failures = 0;
try {
  scriptedNative = await bundleScriptedNative();
  server = await servePages(path.resolve(pagesDir), policies);
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: false,
    args: CHROMIUM_FLAGS,
    timeout: 60_000,
    // This script ends Chromium itself on a signal.
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
  });
  for (const { name, run } of checks) {
    if (stopping) break;
    server.missing.length = 0;
    try {
      await bounded(run(), 4 * WAIT_MS, name);
      console.log(`ok   ${name}`);
    } catch (error) {
      if (stopping) break;
      failures++;
      console.log(`FAIL ${name}: ${oneLine(error)}`);
    }
  }
} catch (error) {
  failures++;
  if (!stopping) console.log(`FAIL the browser tests could not run: ${oneLine(error)}`);
} finally {
  await shutDown();
  clearTimeout(watchdog);
}
if (stopping) process.exit(1);
console.log(failures === 0 ? `browser tests passed (${checks.length} checks)` : `browser tests: ${failures} of ${checks.length} checks failed`);
process.exit(failures === 0 ? 0 : 1);
