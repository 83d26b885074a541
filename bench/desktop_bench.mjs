// Desktop figures of the real program beside a floor measured in the same run, on the headless
// desktop the way the end-to-end tests drive it (tests/e2e/lib). The floor is a bare WebKitGTK
// program of ours (bench/floor_webview.cpp) in two forms: one view with WebKit's defaults, and
// two views sharing one web process with hardware acceleration off. Rounds interleave the
// variants so that the machine's load falls on all of them alike. Writes one JSON file.
// Usage (inside scripts/desktop-session.sh): node desktop_bench.mjs <build> <out.json>
// MQ_BENCH_COMPARE=<executable> measures a second build of the program beside this one.
// MQ_BENCH_BURST_RUNS (5) changes the number of bursts of 100,000 deltas.
import fs from "node:fs";
import path from "node:path";
import { Context } from "../tests/e2e/lib/harness.mjs";
import { Page } from "../tests/e2e/lib/inspector.mjs";
import { MockResponses } from "../tests/e2e/lib/mock_responses.mjs";
import { descendants } from "../tests/e2e/lib/processes.mjs";
import { SERVICE_KEY, startInspected, startProgram, startTextApp, storedPrompt } from "../tests/e2e/lib/program.mjs";
import { waitFor } from "../tests/e2e/lib/wait.mjs";
import * as x from "../tests/e2e/lib/x11.mjs";

const build = path.resolve(process.argv[2] ?? "build");
const outFile = path.resolve(process.argv[3] ?? path.join(build, "bench-output", "desktop.json"));
const workDir = path.join(path.dirname(outFile), "desktop");
const RUNS = Number(process.env.MQ_BENCH_RUNS ?? 30);
const BURST_RUNS = Number(process.env.MQ_BENCH_BURST_RUNS ?? 5);
const BURST_DELTAS = 100_000;
const ROUNDS = Number(process.env.MQ_BENCH_ROUNDS ?? 3);
const OPENINGS = 10;
// Memory is read once the tree has gone quiet: no sooner than 5 s after the windows hid (the
// program gives its free heap back 2 s after the last hide), then once PSS moves by less than
// 1 % over a second.
const SETTLE_MIN_MS = 5_000;
const SETTLE_MAX_MS = 30_000;
const bin = {
  program: path.join(build, "marrowquill"),
  floor: path.join(build, "bench", "mq_bench_floor"),
  textApp: path.join(build, "e2e", "mq_e2e_text_app"),
  storeKey: path.join(build, "e2e", "mq_e2e_store_key"),
  xtool: path.join(build, "e2e", "mq_e2e_xtool"),
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const OPEN = storedPrompt({ id: "bench-open", name: "Bench Open", prompt: "fast Rewrite.", order: 0, shortcut: "CommandOrControl+Shift+KeyK" });
const MARK = storedPrompt({ id: "bench-mark", name: "Bench Mark", prompt: "mark Rewrite.", order: 1, shortcut: "CommandOrControl+Shift+KeyL" });
const STORES = { prompts: [OPEN, MARK] };
const BURST = storedPrompt({ id: "bench-burst", name: "Bench Burst", prompt: "burst Rewrite.", order: 0, shortcut: "CommandOrControl+Shift+KeyJ" });
const OPEN_KEYS = "Control_L+Shift_L+k";

const mock = new MockResponses();
mock.scenario("fast", { pieces: ["swift"], usage: { input_tokens: 1, output_tokens: 1, total_tokens: 2 } });
mock.scenario("mark", { pieces: (n) => [`mark${n}`], usage: { input_tokens: 1, output_tokens: 1, total_tokens: 2 } });
// Many small deltas written as fast as the mock can, the last one unique to its run.
const burstText = (n) => "w ".repeat(BURST_DELTAS - 1) + `end${n}`;
mock.scenario("burst", { pieces: (n) => [...Array(BURST_DELTAS - 1).fill("w "), `end${n}`] });

const PROMPT_LIST_SIZES = [1, 1000, 10_000];
// When the prompts page first showed a card: noted by an observer the probe sets up, so the
// time does not depend on how often it is asked.
const FIRST_CARD = `(() => {
  if (window.__firstCard) return window.__firstCard;
  const seen = () => document.querySelector('main [role=button]') && (window.__firstCard = performance.timeOrigin + performance.now());
  if (!window.__cardObserver && !seen()) {
    window.__cardObserver = new MutationObserver(() => seen() && window.__cardObserver.disconnect());
    window.__cardObserver.observe(document.body, { subtree: true, childList: true });
  }
  return window.__firstCard ?? null;
})()`;

// 4 MiB in 4,096 deltas of 1 KiB, a line break in every fourth, the last one unique to its run.
const HUGE_DELTAS = 4096;
const HUGE_RUNS = Number(process.env.MQ_BENCH_HUGE_RUNS ?? 3);
const HUGE = storedPrompt({ id: "bench-huge", name: "Bench Huge", prompt: "huge Rewrite.", order: 0, shortcut: "CommandOrControl+Shift+KeyJ" });
const FAST_J = storedPrompt({ id: "bench-fast", name: "Bench Fast", prompt: "fast Rewrite.", order: 0, shortcut: "CommandOrControl+Shift+KeyJ" });
// Its source also runs in the floor's page, which makes the same pieces there.
const hugePieces = (n, count = HUGE_DELTAS) =>
  Array.from({ length: count }, (_, i) => (i === count - 1 ? `end${String(n).padStart(1019, "0")}\n` : `${"y".repeat(1023)}${i % 4 === 3 ? "\n" : " "}`));
mock.scenario("huge", { pieces: hugePieces });

const variants = [
  { key: "floor_one", label: "F1", floor: ["1", "default"] },
  { key: "floor_two", label: "F2", floor: ["2", "never"] },
  { key: "program", label: "Marrowquill", binary: bin.program },
];
if (process.env.MQ_BENCH_COMPARE) {
  variants.push({ key: "compare", label: "compared build", binary: path.resolve(process.env.MQ_BENCH_COMPARE) });
}

const results = { runs: RUNS, rounds: ROUNDS, openings: OPENINGS, variants: {} };
for (const v of variants) results.variants[v.key] = { label: v.label, cold_start_ms: [], idle_pss_kib: [], after_openings_pss_kib: [] };
fs.rmSync(workDir, { recursive: true, force: true });

async function withContext(name, fn) {
  const t = new Context(path.join(workDir, name));
  try {
    return await fn(t);
  } finally {
    await t.cleanup();
  }
}

const FIRST_PAINT =
  "(() => { const p = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint'); return p ? performance.timeOrigin + p.startTime : null; })()";

// PSS over the whole tree of `pid`, and what each process was.
function treeMemory(pid) {
  const processes = [];
  for (const p of [pid, ...descendants(pid)]) {
    try {
      const pss = Number(/Pss:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8"))?.[1] ?? 0);
      const name = fs.readFileSync(`/proc/${p}/comm`, "utf8").trim();
      processes.push({ pid: p, name, pss_kib: pss });
    } catch {}
  }
  return { pss_kib: processes.reduce((sum, p) => sum + p.pss_kib, 0), processes };
}

async function quietMemory(pid) {
  const until = Date.now() + SETTLE_MAX_MS;
  await sleep(SETTLE_MIN_MS);
  let last = treeMemory(pid);
  for (;;) {
    await sleep(1000);
    const next = treeMemory(pid);
    if (Math.abs(next.pss_kib - last.pss_kib) < last.pss_kib * 0.01 || Date.now() > until) return next;
    last = next;
  }
}

async function findWindow(pid, name) {
  for (const w of await x.allWindows()) {
    if (w.name === name && (await x.windowPid(w.id)) === pid) return w.id;
  }
  return null;
}

async function hide(window) {
  await x.tool(bin.xtool, ["close", String(window)]);
  await waitFor("the window to hide", async () => (await x.windowState(window))?.mapped === false);
}

// One round of the floor: spawn → first paint, then idle with its windows hidden.
async function floorRound(t, v) {
  const { proc, inspectorPort, startedAt } = await startInspected(t.procs, "floor", bin.floor, v.floor, process.env);
  const page = await Page.open(inspectorPort, "/index.html");
  const painted = await page.waitFor("the floor page's first paint", FIRST_PAINT);
  page.close();
  const main = await waitFor("the floor window", () => findWindow(proc.pid, "floor main"));
  await hide(main);
  return { cold: painted - startedAt, idle: await quietMemory(proc.pid) };
}

// One round of the program: spawn → the configuration page's first paint; idle with both
// windows hidden; then the same after ten openings from a text application.
async function programRound(t, v) {
  const mq = await startProgram(t, { binary: v.binary, mock, stores: STORES });
  const painted = await mq.mainPage.waitFor("the configuration page's first paint", FIRST_PAINT);
  const app = await startTextApp(t, { binary: bin.textApp, text: "The quick brown fox", select: [4, 9], clipboard: "OLD" });
  mq.mainPage.close();
  mq.promptPage.close();
  await hide(mq.main);
  const idle = await quietMemory(mq.proc.pid);
  await x.tool(bin.xtool, ["open-latency", "--keys", OPEN_KEYS, "--prompt", String(mq.prompt), "--back", String(app.xid), "--runs", String(OPENINGS)], {
    timeoutMs: OPENINGS * 20_000,
  });
  return { cold: painted - mq.startedAt, idle, after: await quietMemory(mq.proc.pid) };
}

// Shortcut release → prompt window mapped and active, with mousepad (a word of it selected) in front.
async function copyRoadLatency(t, mq) {
  const file = path.join(t.dir, "copy-road.txt");
  fs.writeFileSync(file, "The quick brown fox");
  const proc = t.procs.start("mousepad", "mousepad", ["--disable-server", file]);
  const editor = await waitFor("mousepad's window", async () => {
    if (!proc.running()) throw new Error("mousepad ended");
    const found = (await x.xdotool("search", "--onlyvisible", "--pid", String(proc.pid), "--class", "mousepad").catch(() => "")).trim().split("\n").filter(Boolean);
    return found.length ? Number(found.at(-1)) : null;
  });
  await x.activate(editor);
  await waitFor("mousepad to be the active window", async () => (await x.activeWindow()) === editor);
  await x.xdotool("key", "--delay", "30", "ctrl+Home", "ctrl+shift+Right");
  const latency = JSON.parse(
    await x.tool(bin.xtool, ["open-latency", "--keys", OPEN_KEYS, "--prompt", String(mq.prompt), "--back", String(editor), "--runs", String(RUNS)], {
      timeoutMs: RUNS * 20_000,
    }),
  );
  return latency.samples_ms;
}

// A MutationObserver in the prompt page notes when each new answer text is in the DOM.
const OBSERVE = `(() => {
  if (window.__benchSeen) return true;
  window.__benchSeen = [];
  let last = null;
  new MutationObserver(() => {
    const text = document.querySelector('[data-testid=answer]')?.textContent ?? null;
    if (text && text !== last) window.__benchSeen.push({ text, at: performance.timeOrigin + performance.now() });
    last = text;
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  return true;
})()`;

// Notes when the answer in the prompt page is `text` whole (checked only once it ends right, so
// the check itself costs nothing per delta).
const observeWhole = (text) => `(() => {
  window.__benchWhole = null;
  const end = ${JSON.stringify(text.slice(-16))};
  const observer = new MutationObserver(() => {
    const answer = document.querySelector('[data-testid=answer]');
    // The deepest last text node: the page appends to it, and reading it costs the same however
    // long the answer.
    let leaf = answer;
    while (leaf?.lastChild) leaf = leaf.lastChild;
    const last = leaf?.textContent ?? "";
    if (!answer || !last.endsWith(end) || answer.textContent.length !== ${text.length}) return;
    window.__benchWhole = performance.timeOrigin + performance.now();
    observer.disconnect();
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  // And when the status says the answer is ready, after that.
  window.__benchReady = null;
  const status = new MutationObserver(() => {
    if (window.__benchWhole === null || !(document.querySelector('header p')?.textContent ?? '').startsWith('Ready')) return;
    window.__benchReady = performance.timeOrigin + performance.now();
    status.disconnect();
  });
  status.observe(document.body, { subtree: true, childList: true, characterData: true });
  return true;
})()`;

// Runs `prompt` (its shortcut Ctrl+Shift+J) `runs` times: the mock writes `deltas` deltas whose
// text is `textOf(request number)`; each sample is the last write → the whole text in the page,
// and the last write → the status "Ready to copy" (in `ready`).
async function lastDeltaToDom(t, prompt, deltas, textOf, runs, ready = []) {
  const mq = await startProgram(t, { binary: bin.program, mock, stores: { prompts: [prompt] } });
  const app = await startTextApp(t, { binary: bin.textApp, text: "The quick brown fox", select: [4, 9], clipboard: "OLD" });
  const samples = [];
  for (let i = 0; i < runs; i++) {
    const before = mock.requests.length;
    await mq.promptPage.evaluate(observeWhole(textOf(before)));
    await app.activate();
    await x.key("ctrl+shift+j");
    const request = await waitFor("the deltas to be written", () => mock.requests.length > before && mock.requests.at(-1).writes.length === deltas && mock.requests.at(-1), { timeoutMs: 120_000 });
    const seen = await mq.promptPage.waitFor("the whole text in the page", "window.__benchWhole", { timeoutMs: 120_000 });
    samples.push(seen - request.writes.at(-1).at);
    const readyAt = await mq.promptPage.waitFor("the status \"Ready to copy\"", "window.__benchReady", { timeoutMs: 120_000 });
    ready.push(readyAt - request.writes.at(-1).at);
    await x.key("Escape");
    await waitFor("the prompt window to hide", async () => (await x.windowState(mq.prompt))?.mapped === false);
  }
  return samples;
}

// Escape → the prompt window unmapped, `runs` times: pressed once `shownChars` of the answer of
// `prompt` show (0: once it is ready), the window polled every few milliseconds.
async function escapeToHidden(t, prompt, shownChars, runs) {
  const mq = await startProgram(t, { binary: bin.program, mock, stores: { prompts: [prompt] } });
  const app = await startTextApp(t, { binary: bin.textApp, text: "The quick brown fox", select: [4, 9], clipboard: "OLD" });
  const shown = shownChars > 0
    ? `((document.querySelector('[data-testid=answer]')?.textContent.length ?? 0) >= ${shownChars})`
    : `(document.querySelector('header p')?.textContent ?? '').startsWith('Ready')`;
  const samples = [];
  for (let i = 0; i < runs; i++) {
    await app.activate();
    await x.key("ctrl+shift+j");
    await waitFor("the prompt window to show", async () => (await x.windowState(mq.prompt))?.mapped, { timeoutMs: 60_000 });
    await mq.promptPage.waitFor("the answer to show far enough", shown, { timeoutMs: 120_000 });
    const pressed = performance.now();
    await x.key("Escape");
    await waitFor("the prompt window to hide", async () => (await x.windowState(mq.prompt))?.mapped === false, { timeoutMs: 120_000, intervalMs: 5 });
    samples.push(performance.now() - pressed);
  }
  return samples;
}

try {
  await mock.start();
  await x.tool(bin.storeKey, ["openai", "marrow_quill"], { input: SERVICE_KEY });

  for (let round = 0; round < ROUNDS; round++) {
    for (const v of variants) {
      const r = await withContext(`${v.key}-${round}`, (t) => (v.floor ? floorRound(t, v) : programRound(t, v)));
      const entry = results.variants[v.key];
      entry.cold_start_ms.push(r.cold);
      entry.idle_pss_kib.push(r.idle.pss_kib);
      if (r.after) entry.after_openings_pss_kib.push(r.after.pss_kib);
      entry.processes = r.idle.processes;
    }
  }

  await withContext("warm", async (t) => {
    const mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
    const app = await startTextApp(t, { binary: bin.textApp, text: "The quick brown fox", select: [4, 9], clipboard: "OLD" });

    // Shortcut release → prompt window mapped and active, closed again with Escape each time.
    const latency = JSON.parse(
      await x.tool(bin.xtool, ["open-latency", "--keys", OPEN_KEYS, "--prompt", String(mq.prompt), "--back", String(app.xid), "--runs", String(RUNS)], {
        timeoutMs: RUNS * 20_000,
      }),
    );
    results.open_latency_ms = latency.samples_ms;
    results.escapes_repeated = latency.escapes_repeated;

    // The same from mousepad with a word selected: the road of the copy keystroke, which opens
    // as fast as the application copies.
    results.open_latency_copy_road_ms = await copyRoadLatency(t, mq);

    // Mock writes a delta → the delta's text is in the prompt page's DOM.
    await mq.promptPage.evaluate(OBSERVE);
    results.delta_to_dom_ms = [];
    for (let i = 0; i < RUNS; i++) {
      await app.activate();
      const before = mock.requests.length;
      await x.key("ctrl+shift+l");
      const request = await waitFor("the mock to be asked", () => mock.requests.length > before && mock.requests.at(-1).writes.length > 0 && mock.requests.at(-1));
      const { piece, at: written } = request.writes[0];
      const seen = await mq.promptPage.waitFor(
        `${piece} in the page`,
        `window.__benchSeen.find((s) => s.text.includes(${JSON.stringify(piece)}))?.at ?? null`,
      );
      results.delta_to_dom_ms.push(seen - written);
      await x.key("Escape");
      await waitFor("the prompt window to hide", async () => (await x.windowState(mq.prompt))?.mapped === false);
    }
  });

  // The mock writes 100,000 deltas → the last of them in the DOM, with all the others before it.
  results.burst_deltas = BURST_DELTAS;
  results.burst_last_delta_to_dom_ms = await withContext("burst", (t) => lastDeltaToDom(t, BURST, BURST_DELTAS, burstText, BURST_RUNS));

  // The floor: a bare WebKit page takes the same 4,096 pieces, one a task as the page gets its
  // messages, into pre-wrap blocks of 16 KiB that end at a line break, and lays the text out;
  // first piece → the frame after the last. (Into one block, as a page that sets its text whole
  // lays it out, it took 24 to 38 s here.)
  await withContext("huge-floor", async (t) => {
    const { inspectorPort } = await startInspected(t.procs, "floor", bin.floor, ["1", "default"], process.env);
    const page = await Page.open(inspectorPort, "/index.html");
    await page.waitFor("the floor page's first paint", FIRST_PAINT);
    results.huge_floor_ms = [];
    for (let i = 0; i < HUGE_RUNS; i++) {
      await page.evaluate(`(() => {
        window.__floorDone = null;
        document.body.replaceChildren();
        const answer = document.createElement('div');
        answer.style.whiteSpace = 'pre-wrap';
        document.body.appendChild(answer);
        let block = null;
        const pieces = (${hugePieces})(${i}, ${HUGE_DELTAS});
        const started = performance.now();
        let at = 0;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          if (at % 16 === 0) block = answer.appendChild(document.createElement('div')).appendChild(document.createTextNode(''));
          block.appendData(pieces[at++]);
          if (at < pieces.length) return channel.port2.postMessage(0);
          void answer.offsetHeight;
          requestAnimationFrame(() => requestAnimationFrame(() => (window.__floorDone = performance.now() - started)));
        };
        channel.port2.postMessage(0);
        return true;
      })()`);
      results.huge_floor_ms.push(await page.waitFor("the floor to lay out 4 MiB", "window.__floorDone", { timeoutMs: 60_000 }));
    }
    page.close();
  });

  // The mock writes 4 MiB in 4,096 deltas → the whole answer in the prompt page's DOM.
  results.huge_deltas = HUGE_DELTAS;
  results.huge_last_delta_to_ready_ms = [];
  results.huge_last_delta_to_dom_ms = await withContext("huge", (t) => lastDeltaToDom(t, HUGE, HUGE_DELTAS, (n) => hugePieces(n).join(""), HUGE_RUNS, results.huge_last_delta_to_ready_ms));
  // Escape while a 4 MiB answer streams (a quarter of it shown), against the floor: Escape on a
  // one-word answer that is ready.
  results.escape_during_huge_ms = await withContext("escape-huge", (t) => escapeToHidden(t, HUGE, HUGE_DELTAS * 256, HUGE_RUNS));
  results.escape_floor_ms = await withContext("escape-floor", (t) => escapeToHidden(t, FAST_J, 0, HUGE_RUNS));

  // A long prompt list: the configuration page's first paint → its first card, for 1, 1,000 and
  // 10,000 stored prompts; one prompt is the floor.
  results.prompt_list_first_card_ms = {};
  for (const count of PROMPT_LIST_SIZES) {
    const prompts = Array.from({ length: count }, (_, i) => storedPrompt({ id: `bench-list-${i}`, name: `Listed ${i + 1}`, prompt: "fast Rewrite.", order: i }));
    results.prompt_list_first_card_ms[count] = [];
    for (let round = 0; round < ROUNDS; round++) {
      const sample = await withContext(`list-${count}-${round}`, async (t) => {
        const mq = await startProgram(t, { binary: bin.program, mock, stores: { prompts } });
        const painted = await mq.mainPage.waitFor("the configuration page's first paint", FIRST_PAINT);
        const card = await mq.mainPage.waitFor("the first card", FIRST_CARD, { timeoutMs: 120_000 });
        return card - painted;
      });
      results.prompt_list_first_card_ms[count].push(sample);
    }
  }

  fs.writeFileSync(outFile, JSON.stringify(results, null, 2));
  fs.rmSync(workDir, { recursive: true, force: true });
} catch (error) {
  console.error(`desktop figures failed: ${error.stack ?? error}\nkept: ${workDir}`);
  process.exitCode = 1;
} finally {
  await mock.stop();
}
