// Desktop figures of the real program, measured on the headless desktop the way the end-to-end
// tests drive it (tests/e2e/lib): opening latency, delta-to-DOM latency, cold start to the
// configuration page's first paint, and idle memory. Writes one JSON file.
// Usage (inside scripts/desktop-session.sh): node desktop_bench.mjs <build> <out.json>
import fs from "node:fs";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { Context } from "../tests/e2e/lib/harness.mjs";
import { MockResponses } from "../tests/e2e/lib/mock_responses.mjs";
import { descendants } from "../tests/e2e/lib/processes.mjs";
import { SERVICE_KEY, startProgram, startTextApp, storedPrompt } from "../tests/e2e/lib/program.mjs";
import { waitFor } from "../tests/e2e/lib/wait.mjs";
import * as x from "../tests/e2e/lib/x11.mjs";

const build = path.resolve(process.argv[2] ?? "build");
const outFile = path.resolve(process.argv[3] ?? path.join(build, "bench-output", "desktop.json"));
const workDir = path.join(path.dirname(outFile), "desktop");
const RUNS = Number(process.env.MQ_BENCH_RUNS ?? 30);
const COLD_RUNS = Number(process.env.MQ_BENCH_COLD_RUNS ?? 10);
const bin = {
  program: path.join(build, "marrowquill"),
  textApp: path.join(build, "e2e", "mq_e2e_text_app"),
  storeKey: path.join(build, "e2e", "mq_e2e_store_key"),
  xtool: path.join(build, "e2e", "mq_e2e_xtool"),
};
const now = () => performance.timeOrigin + performance.now();

const OPEN = storedPrompt({ id: "bench-open", name: "Bench Open", prompt: "fast Rewrite.", order: 0, shortcut: "CommandOrControl+Shift+KeyK" });
const MARK = storedPrompt({ id: "bench-mark", name: "Bench Mark", prompt: "mark Rewrite.", order: 1, shortcut: "CommandOrControl+Shift+KeyL" });
const STORES = { prompts: [OPEN, MARK] };

const mock = new MockResponses();
mock.scenario("fast", { pieces: ["swift"], usage: { input_tokens: 1, output_tokens: 1, total_tokens: 2 } });
mock.scenario("mark", { pieces: (n) => [`mark${n}`], usage: { input_tokens: 1, output_tokens: 1, total_tokens: 2 } });

const results = { runs: RUNS, cold_runs: COLD_RUNS };
fs.rmSync(workDir, { recursive: true, force: true });

async function withContext(name, fn) {
  const t = new Context(path.join(workDir, name));
  try {
    return await fn(t);
  } finally {
    await t.cleanup();
  }
}

// Spawn → the configuration page's first contentful paint, on the page's own clock.
async function coldStart(t) {
  const spawned = now();
  const mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
  const painted = await mq.mainPage.waitFor(
    "the configuration page's first paint",
    "(() => { const p = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint'); return p ? performance.timeOrigin + p.startTime : null; })()",
  );
  return painted - spawned;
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

function memoryOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  const rss = Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1] ?? 0);
  let pss = 0;
  try {
    pss = Number(/Pss:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {}
  return { rss_kib: rss, pss_kib: pss };
}

try {
  await mock.start();
  await x.tool(bin.storeKey, ["openai", "marrow_quill"], { input: SERVICE_KEY });

  results.cold_start_ms = [];
  for (let i = 0; i < COLD_RUNS; i++) results.cold_start_ms.push(await withContext(`cold-${i}`, coldStart));

  await withContext("warm", async (t) => {
    const mq = await startProgram(t, { binary: bin.program, mock, stores: STORES });
    const app = await startTextApp(t, { binary: bin.textApp, text: "The quick brown fox", select: [4, 9], clipboard: "OLD" });

    // Shortcut release → prompt window mapped and active, closed again with Escape each time.
    const latency = JSON.parse(
      await x.tool(bin.xtool, ["open-latency", "--keys", "Control_L+Shift_L+k", "--prompt", String(mq.prompt), "--back", String(app.xid), "--runs", String(RUNS)], {
        timeoutMs: RUNS * 20_000,
      }),
    );
    results.open_latency_ms = latency.samples_ms;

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

    // Both windows hidden after the runs: what the program holds while it waits.
    await x.tool(bin.xtool, ["close", String(mq.main)]);
    await waitFor('"main" to hide', async () => (await x.windowState(mq.main))?.mapped === false);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const main = memoryOf(mq.proc.pid);
    const tree = [mq.proc.pid, ...descendants(mq.proc.pid)].map(memoryOf);
    results.memory = {
      main_rss_kib: main.rss_kib,
      tree_rss_kib: tree.reduce((sum, m) => sum + m.rss_kib, 0),
      tree_pss_kib: tree.reduce((sum, m) => sum + m.pss_kib, 0),
      processes: tree.length,
    };
  });
  fs.writeFileSync(outFile, JSON.stringify(results, null, 2));
  fs.rmSync(workDir, { recursive: true, force: true });
} catch (error) {
  console.error(`desktop figures failed: ${error.stack ?? error}\nkept: ${workDir}`);
  process.exitCode = 1;
} finally {
  await mock.stop();
}
