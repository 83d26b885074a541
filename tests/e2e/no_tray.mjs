// The program on a desktop without a notification area (no trayer in the session: run.sh starts
// this under MQ_DESKTOP_NO_TRAY=1): the icon and its Quit are nowhere, so the configuration
// window says so and offers Quit. Usage (inside such a session): node no_tray.mjs <build folder>
import path from "node:path";
import { Runner, assert, assertEqual } from "./lib/harness.mjs";
import { MockResponses } from "./lib/mock_responses.mjs";
import { clickInPage } from "./lib/page_input.mjs";
import { SERVICE_KEY, startProgram } from "./lib/program.mjs";
import * as x from "./lib/x11.mjs";

const build = path.resolve(process.argv[2] ?? "build");
const mock = new MockResponses();
await mock.start();
await x.tool(path.join(build, "e2e", "mq_e2e_store_key"), ["openai", "marrow_quill"], { input: SERVICE_KEY });

const NOTICE = "[...document.querySelectorAll('[role=status]')].some((e) => e.textContent.includes('No notification area shows'))";

const runner = new Runner(path.join(build, "e2e-no-tray-output"));
await runner.test("without a notification area the configuration window says so and its Quit ends the program with code 0", async (t) => {
  assert(!(await x.allWindows()).some((w) => w.cls === "trayer"), "a trayer runs in this session");
  t.mq = await startProgram(t, { binary: path.join(build, "marrowquill"), mock, stores: { prompts: [] }, tray: false });
  const { mainPage, proc } = t.mq;
  await mainPage.waitFor("the notice that no notification area shows the icon", NOTICE);
  // The configuration window has the focus at start.
  await clickInPage(mainPage, await x.activeWindow(), "button", "Quit Marrowquill");
  assertEqual(await t.procs.waitExit(proc, "the program", 15_000), { code: 0, signal: null }, "how the program ended after Quit");
});

await mock.stop();
process.exitCode = runner.summary() ? 0 : 1;
