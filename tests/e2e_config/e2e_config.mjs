// The configuration page and the update flow in the real program:
//   onboarding -> the key in the keyring -> a prompt with a recorded shortcut in "prompts.json" ->
//   the shortcut and the tray menu open the prompt window -> launch at login adds and removes the
//   autostart entry -> "Check for Updates" against a loopback update service -> "Install & Restart"
//   replaces the executable in a temporary install folder and the program comes back, also with
//   its window closed at once. Closing the window only hides it: the view, an open dialog and
//   the update flow are there when it is shown again. A double click on a card's trash button
//   deletes one prompt; "Clear All Data" also turns launch at login off.
// The user's keys and pointer go through X; what the page shows (fields, buttons, switches) is
// read through WebKit's inspector. Usage (inside scripts/desktop-session.sh, see run.sh):
//   node e2e_config.mjs <build folder>
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { Runner, assert, assertEqual } from "../e2e/lib/harness.mjs";
import { Page, js } from "../e2e/lib/inspector.mjs";
import { clickInPage, typeInto } from "../e2e/lib/page_input.mjs";
import { MockResponses } from "../e2e/lib/mock_responses.mjs";
import { STORE_FOLDER, findWindow, readStore, startInspected, startProgram, storedPrompt } from "../e2e/lib/program.mjs";
import { trayMenu } from "../e2e/lib/tray.mjs";
import { waitFor } from "../e2e/lib/wait.mjs";
import * as x from "../e2e/lib/x11.mjs";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const build = path.resolve(process.argv[2] ?? "build");
const tools = path.join(build, "tests", "e2e_config");
const xtool = path.join(build, "e2e", "mq_e2e_xtool");

const dataDir = path.join(process.env.XDG_DATA_HOME, STORE_FOLDER);
const autostartEntry = path.join(process.env.XDG_CONFIG_HOME ?? path.join(process.env.HOME, ".config"), "autostart", "marrow-quill.desktop");
const apiKey = `sk-e2e-config-${crypto.randomBytes(6).toString("hex")}`;
// Neither text is what is tested: no shifted characters, which a loaded X server can drop.
const promptName = "shout it";
const promptText = "rewrite in capitals.";
const SHORTCUT = "CommandOrControl+Shift+Y";
const notesLine = "Marrowquill 2.0.0 brings faster drafts.";

const sha256 = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");

// Exit status of the keyring reader: 0 with the key on standard output, 1 when none is stored.
async function readKey() {
  try {
    return { status: 0, key: await x.tool(path.join(tools, "mq_e2e_config_read_key"), ["openai", "marrow_quill"]) };
  } catch (error) {
    return { status: error.code ?? null, key: null };
  }
}

// The mapped window of process `pid` named `name`, or null.
async function shownWindow(pid, name) {
  const id = await findWindow(pid, name);
  return id !== null && (await x.windowState(id))?.mapped ? id : null;
}

// Another live process running the installed program.
function otherInstance(program, pid) {
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === pid) continue;
    try {
      if (fs.readlinkSync(`/proc/${name}/exe`) === program && fs.readFileSync(`/proc/${name}/stat`, "utf8").split(") ")[1][0] !== "Z") {
        return Number(name);
      }
    } catch {}
  }
  return null;
}

// Escape closes the prompt window once its page listens: pressed again, a bounded number of
// times, until it does.
async function closePromptWindow(pid) {
  for (let attempt = 0; attempt < 5; attempt++) {
    await x.key("Escape");
    try {
      await waitFor("the prompt window to hide", async () => (await shownWindow(pid, "Prompt")) === null, { timeoutMs: 2000 });
      return;
    } catch {}
  }
  throw new Error("Escape did not close the prompt window: it is still shown after 5 presses");
}

async function waitState(page, what, selector, text, check) {
  return page.waitFor(what, `(() => { const s = ${js.stateOf(selector, text)}; return s && (${check}) ? s : null; })()`);
}

// The window manager's close on "main", which only hides it.
async function closeMain(t) {
  await x.tool(xtool, ["close", String(t.main)]);
  await waitFor("the configuration window to hide", async () => (await x.windowState(t.main))?.mapped === false);
}

// "Show Configuration" from the tray menu; answers once "main" is mapped and active again.
async function showMain(t) {
  await trayMenu("Down", "Return");
  await waitFor("the configuration window shown again", async () => (await shownWindow(t.app.pid, "Marrowquill")) === t.main);
  await waitFor("the configuration window to be active", async () => (await x.activeWindow()) === t.main);
}

// Whether the page shows the update dialog.
const UPDATE_DIALOG_SHOWN = `(${js.text}).includes(${JSON.stringify(notesLine)})`;

const runner = new Runner(path.join(build, "e2e-config-output"));

await runner.group("configuration and update", [
  [
    "with no key stored the onboarding card shows; a typed key enables \"Continue\", which stores it in the keyring",
    async (t) => {
      assert(!fs.existsSync(path.join(dataDir, "prompts.json")), "prompts.json exists before the run");
      assertEqual((await readKey()).status, 1, "exit status of the keyring reader before the run (1: no key stored)");

      // The program runs from a temporary install folder, so an update replaces that copy only.
      const install = path.join(t.dir, "install");
      fs.mkdirSync(install, { recursive: true });
      t.program = path.join(install, "marrowquill");
      fs.copyFileSync(path.join(tools, "mq_e2e_config_app"), t.program);
      fs.chmodSync(t.program, 0o755);
      fs.cpSync(path.join(root, "icons"), path.join(install, "icons"), { recursive: true });
      // The release's package: the same program with a tag after its end, so the restarted
      // program is real and the replaced file is told apart from the old one.
      t.packageFile = path.join(t.dir, "package.bin");
      fs.writeFileSync(t.packageFile, Buffer.concat([fs.readFileSync(t.program), Buffer.from("\n#mq-e2e-config-package-2.0.0\n")]));

      t.mockDir = path.join(t.dir, "mock");
      fs.mkdirSync(t.mockDir);
      t.mock = t.procs.start("update-mock", path.join(tools, "mq_e2e_config_update_mock"), [t.mockDir, t.packageFile]);
      await waitFor("the update service", () => {
        if (!t.mock.running()) throw new Error(`the update service ended: ${JSON.stringify(t.mock.ended)}`);
        return fs.existsSync(path.join(t.mockDir, "ready"));
      });

      const mockFile = (name) => fs.readFileSync(path.join(t.mockDir, name), "utf8");
      const { proc, inspectorPort } = await startInspected(t.procs, "marrowquill", t.program, [], {
        ...process.env,
        MQ_WEB_CONSOLE: "1",
        // A closed loopback port: a prompt run must not leave the machine.
        OPENAI_BASE_URL: "http://127.0.0.1:1/v1",
        MQ_TEST_UPDATER_ENDPOINT: mockFile("endpoint").trim(),
        MQ_TEST_UPDATER_PUBKEY: mockFile("pubkey").trim(),
        MQ_TEST_UPDATER_CA: path.join(t.mockDir, "ca.pem"),
      });
      t.app = proc;
      t.main = await waitFor("the configuration window", () => {
        if (!t.app.running()) throw new Error(`the program ended: ${JSON.stringify(t.app.ended)}`);
        return shownWindow(t.app.pid, "Marrowquill");
      });
      t.page = await Page.open(inspectorPort, "/index.html");
      t.onCleanup(() => t.page.close());
      await x.activate(t.main);

      await waitState(t.page, "the onboarding card with \"Continue\" disabled", "button", "Continue", "!s.enabled && s.visible");
      t.note("with no key stored the onboarding card shows, \"Continue\" disabled");
      await typeInto(t.page, "#openai-api-key", apiKey, { expected: apiKey });
      await waitState(t.page, "\"Continue\" enabled by the typed key", "button", "Continue", "s.enabled");
      await clickInPage(t.page, t.main, "button", "Continue");
      await waitFor("the key in the keyring", async () => (await readKey()).key === apiKey);
      await waitState(t.page, "the prompts page", "button", "Add Prompt", "s.visible");
    },
  ],
  [
    "a prompt created with a recorded shortcut is written to prompts.json, and the shortcut opens the prompt window",
    async (t) => {
      await clickInPage(t.page, t.main, "button", "Add Prompt");
      // The editor opens with the focus in the name field, its text selected.
      await typeInto(t.page, "#prompt-name", promptName, { expected: promptName });
      await x.key("Tab");
      await typeInto(t.page, "#prompt-text", promptText, { expected: promptText });

      // The recorder commits a shortcut held for a moment and then shows its clear button; a
      // press that did not arrive is pressed again, a bounded number of times.
      for (let attempt = 1; ; attempt++) {
        await clickInPage(t.page, t.main, "#prompt-shortcut");
        await waitState(t.page, "the shortcut field recording", "#prompt-shortcut", null, "s.focused");
        await x.key("ctrl+shift+y");
        try {
          await waitState(t.page, "the recorded shortcut and its clear button", "button", "Clear shortcut", "s.visible");
          break;
        } catch (error) {
          const field = await t.page.evaluate(js.stateOf("#prompt-shortcut"));
          if (attempt === 3) throw new Error(`the shortcut field after pressing Ctrl+Shift+Y ${attempt} times: expected a recorded shortcut, found ${JSON.stringify(field?.value)}`);
        }
      }
      await clickInPage(t.page, t.main, "button", "Create Prompt");
      const file = path.join(dataDir, "prompts.json");
      const stored = () => {
        try {
          return JSON.parse(fs.readFileSync(file, "utf8")).prompts;
        } catch {
          return null;
        }
      };
      const wanted = { name: promptName, prompt: promptText, shortcut: SHORTCUT };
      try {
        await waitFor("the prompt in prompts.json", () => {
          const list = stored();
          return list?.length === 1 && list[0].name === wanted.name && list[0].prompt === wanted.prompt && list[0].shortcut === wanted.shortcut;
        });
      } catch (error) {
        const list = stored();
        throw new Error(`prompts.json: expected one prompt ${JSON.stringify(wanted)}, found ${JSON.stringify(list?.map(({ name, prompt, shortcut }) => ({ name, prompt, shortcut })) ?? null)}`);
      }

      // The shortcut is registered once the page has told the native side; until then a press is
      // lost, so it is pressed again (a bounded number of times) until the window shows.
      let opened = false;
      for (let attempt = 0; attempt < 5 && !opened; attempt++) {
        await x.key("ctrl+shift+y");
        opened = await waitFor("the prompt window", () => shownWindow(t.app.pid, "Prompt"), { timeoutMs: 4000 }).then(
          () => true,
          () => false,
        );
      }
      assert(opened, "the recorded shortcut did not open the prompt window (pressed 5 times)");
      await closePromptWindow(t.app.pid);
    },
  ],
  [
    "the tray menu lists the prompt and its entry opens the prompt window",
    async (t) => {
      await trayMenu("Down", "Down", "Right", "Return"); // "Prompts" > "shout it"
      await waitFor("the prompt window from the tray menu", () => shownWindow(t.app.pid, "Prompt"));
      await closePromptWindow(t.app.pid);
    },
  ],
  [
    "the launch-at-login switch creates and removes the autostart entry",
    async (t) => {
      await x.activate(t.main);
      await clickInPage(t.page, t.main, "button", "Settings");
      await waitState(t.page, "the launch-at-login switch, off", "#launch-at-login", null, "s.enabled && s.checked === 'false'");
      assert(!fs.existsSync(autostartEntry), `an autostart entry exists before the switch is turned on: ${autostartEntry}`);
      await clickInPage(t.page, t.main, "#launch-at-login");
      // The path, quoted where it holds a character the entry reserves (the install folder here holds
      // none that must be escaped within quotes).
      const execs = [`Exec=${t.program}`, `Exec="${t.program}"`];
      await waitFor(`the autostart entry with ${execs[0]}`, () =>
        fs.existsSync(autostartEntry) && fs.readFileSync(autostartEntry, "utf8").split("\n").some((line) => execs.includes(line)));
      await waitState(t.page, "the switch turned on", "#launch-at-login", null, "s.enabled && s.checked === 'true'");
      await clickInPage(t.page, t.main, "#launch-at-login");
      await waitFor("the autostart entry removed", () => !fs.existsSync(autostartEntry));
      await waitState(t.page, "the switch turned off", "#launch-at-login", null, "s.enabled && s.checked === 'false'");
    },
  ],
  [
    "closing the window only hides it: shown again, it is on the same view with the same open dialog, and the page did not load again",
    async (t) => {
      // The page marks its document; a document loaded again has lost the mark.
      await t.page.evaluate("window.__mqKept = true");
      await closeMain(t);
      await showMain(t);
      await waitState(t.page, "the Settings view still there", "#launch-at-login", null, "s.visible");
      assertEqual(await t.page.evaluate("window.__mqKept === true"), true, "the document is the one from before the close");

      await clickInPage(t.page, t.main, "button", "Prompts");
      await clickInPage(t.page, t.main, "button", "Add Prompt");
      await typeInto(t.page, "#prompt-name", "kept draft", { expected: "kept draft" });
      await closeMain(t);
      await showMain(t);
      await waitState(t.page, "the prompt editor still open with the typed name", "#prompt-name", null, "s.visible && s.value === 'kept draft'");
      await x.key("Escape");
      await waitFor("the prompt editor to close", async () => (await t.page.evaluate(js.stateOf("#prompt-name"))) === null);
    },
  ],
  [
    "\"Check for Updates\" finds the release; \"Install & Restart\" replaces the executable and the program restarts",
    async (t) => {
      const requests = () => t.mock.stdout().split("\n").filter(Boolean);
      const checks = () => requests().filter((line) => line.startsWith("GET /release")).length;
      // One silent check for the start, however often the window was shown since (twice in the
      // test before); it found nothing (204). From now on the service offers 2.0.0.
      assertEqual(checks(), 1, `update checks for one start and two showings (the service saw ${JSON.stringify(requests())})`);
      fs.writeFileSync(path.join(t.mockDir, "offer"), "");
      await clickInPage(t.page, t.main, "button", "Settings");
      await clickInPage(t.page, t.main, "button", "Check for Updates");
      await t.page.waitFor("the update dialog with the release notes", UPDATE_DIALOG_SHOWN);

      // "Later" keeps it closed: showing the window again neither checks nor brings it back.
      await clickInPage(t.page, t.main, "button", "Later");
      await t.page.waitFor("the update dialog to close", `!(${UPDATE_DIALOG_SHOWN})`);
      await closeMain(t);
      await showMain(t);
      await waitState(t.page, "the Settings view", "button", "Check for Updates", "s.visible");
      assertEqual(await t.page.evaluate(UPDATE_DIALOG_SHOWN), false, "the update dialog shown again after \"Later\"");
      assertEqual(checks(), 2, "update checks: the silent one and \"Check for Updates\"");

      await clickInPage(t.page, t.main, "button", "Check for Updates");
      await t.page.waitFor("the update dialog with the release notes", UPDATE_DIALOG_SHOWN);
      const packageSum = sha256(t.packageFile);
      // Closed at once: the installation and the restart after it are the program's, not the
      // window's.
      await clickInPage(t.page, t.main, "button", "Install & Restart");
      await x.tool(xtool, ["close", String(t.main)]);
      await waitFor("the install folder's executable replaced by the package", () => sha256(t.program) === packageSum, { timeoutMs: 30_000 });
      await waitFor("the old program to end", () => !t.app.running(), { timeoutMs: 30_000 });
      const restarted = await waitFor("the restarted program", () => otherInstance(t.program, t.app.pid), { timeoutMs: 30_000 });
      t.procs.adopt("restarted", restarted);
      await waitFor("the restarted program's window", () => shownWindow(restarted, "Marrowquill"), { timeoutMs: 30_000 });
      assertEqual(requests().filter((line) => line.startsWith("GET /package.bin")).length, 1, "downloads of the package");
      const unlabelled = requests().filter((line) => !line.endsWith("x-channel=stable"));
      assertEqual(unlabelled, [], "requests without \"X-Channel: stable\"");
    },
  ],
]);

// While a recorder listens, the global shortcuts are paused: a combination another prompt holds
// reaches the recorder, which refuses it by its holder's name, and opens nothing.
const heldPrompt = { id: "held-prompt", name: "fix grammar", prompt: "fix the grammar.", order: 0, shortcut: "CommandOrControl+Shift+G" };
const refusal = 'Ctrl + Shift + G is already used by the prompt "fix grammar". Press another combination.';

// The keyring holds the key when an earlier group stored it; otherwise the onboarding asks for it.
async function pastOnboarding(page, main) {
  await page.waitFor("the onboarding or the prompts page", `(${js.text}).includes("Add Prompt") || (${js.text}).includes("Welcome to Marrowquill")`);
  const onboarding = await page.evaluate(js.stateOf("button", "Continue"));
  if (onboarding?.visible) {
    await clickInPage(page, main, "#openai-api-key");
    await typeInto(page, "#openai-api-key", apiKey, { expected: apiKey });
    await clickInPage(page, main, "button", "Continue");
  }
  await waitState(page, "the prompts page", "button", "Add Prompt", "s.visible");
}

// Starts a copy of the program beside its icons (it finds them there) with `prompts` stored and
// a loopback service: t.mock and t.run.
async function startCopy(t, prompts) {
  t.mock = new MockResponses();
  await t.mock.start();
  t.onCleanup(() => t.mock.stop());
  const install = path.join(t.dir, "install");
  fs.mkdirSync(install, { recursive: true });
  const binary = path.join(install, "marrowquill");
  fs.copyFileSync(path.join(tools, "mq_e2e_config_app"), binary);
  fs.chmodSync(binary, 0o755);
  fs.cpSync(path.join(root, "icons"), path.join(install, "icons"), { recursive: true });
  t.run = await startProgram(t, { binary, mock: t.mock, stores: { prompts } });
}

// A press can be lost on a loaded machine: pressed again, a bounded number of times, until the
// prompt window shows; then closed.
async function pressUntilPromptShown(pid, keys, when) {
  let opened = false;
  for (let attempt = 0; attempt < 5 && !opened; attempt++) {
    await x.key(keys);
    opened = await waitFor("the prompt window", () => shownWindow(pid, "Prompt"), { timeoutMs: 4000 }).then(
      () => true,
      () => false,
    );
  }
  assert(opened, `${keys} did not open the prompt window ${when} (pressed 5 times)`);
  await closePromptWindow(pid);
}

await runner.group("shortcut recorder", [
  [
    "a combination another prompt holds, pressed in the recorder, is refused by name and opens nothing",
    async (t) => {
      await startCopy(t, [storedPrompt(heldPrompt)]);
      const { mainPage: page, main } = t.run;
      await x.activate(main);
      await pastOnboarding(page, main);
      await clickInPage(page, main, "button", "Add Prompt");
      await waitState(page, "the prompt editor", "#prompt-shortcut", null, "s.visible");
      // Every key-down the page sees, to tell whether an opening's copy keystroke reached it.
      await page.evaluate(`(() => { window.__keys = []; addEventListener("keydown", (e) => window.__keys.push(e.code + (e.ctrlKey ? "+ctrl" : "")), true); })()`);

      let refused = false;
      for (let attempt = 1; attempt <= 3 && !refused; attempt++) {
        await clickInPage(page, main, "#prompt-shortcut");
        await waitState(page, "the shortcut field recording", "#prompt-shortcut", null, "s.focused");
        await x.key("ctrl+shift+g");
        refused = await page
          .waitFor("the refusal", `(${js.text}).includes(${JSON.stringify(refusal)})`, { timeoutMs: 5000 })
          .then(() => true, () => false);
      }
      assert(refused, `no refusal after pressing Ctrl+Shift+G 3 times; the page shows ${JSON.stringify((await page.evaluate(js.text)).slice(0, 400))}`);
      const field = await page.evaluate(js.stateOf("#prompt-shortcut"));
      assertEqual(field.value, "", "the shortcut field after the refusal");
      const keys = await page.evaluate("window.__keys");
      assert(!keys.includes("KeyC+ctrl"), `an opening's Control+C reached the page: ${JSON.stringify(keys)}`);
      assert(keys.includes("KeyG+ctrl"), `the recorder never saw Control+Shift+G: ${JSON.stringify(keys)}`);
      t.note(`the refusal shown: ${refusal}`);
    },
  ],
  [
    "once the recorder has stopped the shortcut opens the prompt window again, the first opening of this run",
    async (t) => {
      const { proc, main } = t.run;
      // Leaving the field ends the recording; the prompt's shortcut is live again.
      await clickInPage(t.run.mainPage, main, "#prompt-name");
      await waitState(t.run.mainPage, "the name field focused", "#prompt-name", null, "s.focused");
      assert(!proc.stdout().includes("we found the prompt window!"), "the prompt window was opened while the recorder listened");
      assertEqual(t.mock.requests.length, 0, "requests to the service before the shortcut was pressed outside the recorder");
      await pressUntilPromptShown(proc.pid, "ctrl+shift+g", "after the recorder stopped");
    },
  ],
  [
    "the Super key records as CommandOrControl: Super+K gives Ctrl + K",
    async (t) => {
      const { mainPage: page, main } = t.run;
      await x.activate(main);
      for (let attempt = 1; ; attempt++) {
        await clickInPage(page, main, "#prompt-shortcut");
        await waitState(page, "the shortcut field recording", "#prompt-shortcut", null, "s.focused");
        await x.key("super+k");
        try {
          await waitState(page, "the recorded shortcut and its clear button", "button", "Clear shortcut", "s.visible");
          break;
        } catch (error) {
          if (attempt === 3) throw new Error(`the shortcut field after pressing Super+K ${attempt} times: ${JSON.stringify((await page.evaluate(js.stateOf("#prompt-shortcut")))?.value)}`);
        }
      }
      assertEqual((await page.evaluate(js.stateOf("#prompt-shortcut"))).value, "Ctrl + K", "the shortcut field after Super+K");
    },
  ],
  [
    "Super+Shift+7 opens the editor's model selector",
    async (t) => {
      const page = t.run.mainPage;
      const listShown = `!!document.querySelector('[placeholder="Search model..."]')`;
      assert(!(await page.evaluate(listShown)), "the model list is open before Super+Shift+7");
      let opened = false;
      for (let attempt = 0; attempt < 3 && !opened; attempt++) {
        await x.key("super+shift+7");
        opened = await page.waitFor("the model list", listShown, { timeoutMs: 4000 }).then(() => true, () => false);
      }
      assert(opened, "Super+Shift+7 did not open the model selector (pressed 3 times)");
      await x.key("Escape");
      await page.waitFor("the model list closed", `!(${listShown})`);
    },
  ],
  [
    "closing the configuration window while the recorder listens leaves the shortcuts live",
    async (t) => {
      const { mainPage: page, main, proc } = t.run;
      await x.activate(main);
      await clickInPage(page, main, "#prompt-shortcut");
      await waitState(page, "the shortcut field recording", "#prompt-shortcut", null, "s.focused && s.value === 'Press keys...'");
      // The page goes away with the window: it cannot say that the recording ended.
      await x.key("alt+F4");
      await waitFor("the configuration window to hide", async () => (await shownWindow(proc.pid, "Marrowquill")) === null);
      await pressUntilPromptShown(proc.pid, "ctrl+shift+g", "after the configuration window closed mid-recording");
    },
  ],
]);

// Last: clearing all data removes the key from the keyring.
const listed = Array.from({ length: 8 }, (_, i) => storedPrompt({ id: `listed-${i}`, name: `listed ${i}`, prompt: "say it again.", order: i }));
// The names of the cards on the page, in order.
const CARD_NAMES = `[...document.querySelectorAll('[role="button"]')].map((c) => c.querySelector(".font-semibold")?.textContent).filter(Boolean)`;

await runner.group("prompt list and clearing", [
  [
    "a real double click on a card's trash button deletes that one prompt",
    async (t) => {
      await startCopy(t, listed);
      const { mainPage: page, main, storeFolder } = t.run;
      await x.activate(main);
      await pastOnboarding(page, main);
      const storedNames = () => {
        try {
          return readStore(storeFolder, "prompts.json").prompts.map((p) => p.name);
        } catch {
          return null;
        }
      };
      // The click count of each press the page saw. A press is counted, not a click: a click whose
      // press and release land on different elements (the first removed meanwhile) never comes.
      await page.evaluate(`(() => { window.__presses = []; addEventListener("mousedown", (e) => window.__presses.push(e.detail), true); })()`);
      // A loaded machine can deliver the two clicks too far apart for a double click; such an
      // attempt shows nothing and is made again on the next card, a bounded number of times.
      for (let attempt = 1; ; attempt++) {
        const before = await page.waitFor("the cards", `(() => { const n = ${CARD_NAMES}; return n.length > 0 ? n : null; })()`);
        await page.evaluate("window.__presses.length = 0");
        const origin = await x.windowState(main);
        const trash = await page.waitFor("the first trash button", js.placeOf('[aria-label="Delete"]'));
        assert(trash.hit && !trash.below, `the first trash button is not clickable: ${JSON.stringify(trash)}`);
        await x.movePointer(origin.x + trash.x, origin.y + trash.y);
        // Time for the first click's card to go before the second: the next card's button is
        // then under the pointer. Well within the desktop's double-click time (400 ms).
        await x.xdotool("click", "--repeat", "2", "--delay", "250", "1");
        const details = await page.waitFor("both presses on the page", "window.__presses.length >= 2 ? [...window.__presses] : null");
        await page.waitFor(`the toast for ${before[0]}`, `(${js.text}).includes(${JSON.stringify(`Deleted prompt: ${before[0]}`)})`);
        // The page's list and the file agree once every deletion started has been saved.
        const after = await waitFor("the page's list and prompts.json to agree", async () => {
          const shown = await page.evaluate(CARD_NAMES);
          return JSON.stringify(shown) === JSON.stringify(storedNames()) ? shown : null;
        });
        if (details[1] === 1 && attempt < 3) {
          t.note(`attempt ${attempt}: the presses came as two single clicks (${JSON.stringify(details)}); trying again`);
          continue;
        }
        assertEqual(details.slice(0, 2), [1, 2], "the click counts of the double click");
        assertEqual(after, before.slice(1), "the prompts after a double click on the first trash button");
        t.note(`the double click (click counts ${JSON.stringify(details)}) deleted ${before[0]} only`);
        break;
      }
    },
  ],
  [
    "\"Clear All Data\" removes the autostart entry, and after onboarding the switch reads off",
    async (t) => {
      const { mainPage: page, main, storeFolder } = t.run;
      await x.activate(main);
      await clickInPage(page, main, "button", "Settings");
      await waitState(page, "the launch-at-login switch, off", "#launch-at-login", null, "s.enabled && s.checked === 'false'");
      await clickInPage(page, main, "#launch-at-login");
      await waitFor("the autostart entry", () => fs.existsSync(autostartEntry));
      await waitState(page, "the switch turned on", "#launch-at-login", null, "s.enabled && s.checked === 'true'");

      await clickInPage(page, main, "button", "Clear All Data");
      await clickInPage(page, main, "button", "Yes, Clear All Data");
      await waitFor("the autostart entry removed", () => !fs.existsSync(autostartEntry));
      await waitFor("the key removed from the keyring", async () => (await readKey()).status === 1);
      assertEqual(readStore(storeFolder, "prompts.json").prompts, [], "the prompts after clearing");
      // The page starts again on the onboarding screen.
      await waitState(page, "the onboarding card", "button", "Continue", "s.visible");
      await pastOnboarding(page, main);
      await clickInPage(page, main, "button", "Settings");
      await waitState(page, "the launch-at-login switch read again, off", "#launch-at-login", null, "s.enabled && s.checked === 'false'");
    },
  ],
]);

process.exitCode = runner.summary() ? 0 : 1;
