// Prints the one table of `make bench` from the figures that scripts/bench.sh measured in this
// run (JSON files in the output folder). Usage: node table.mjs <output folder> <stripped executable>
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [outDir, stripped] = process.argv.slice(2);
const read = (name) => {
  const file = path.join(outDir, name);
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null;
};

// Nearest-rank percentile.
function percentile(samples, p) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil((p / 100) * sorted.length) - 1)];
}

const ms = (v) => (v >= 100 ? `${v.toFixed(0)} ms` : v >= 10 ? `${v.toFixed(1)} ms` : `${v.toFixed(2)} ms`);
const us = (v) => (v >= 1000 ? ms(v / 1000) : v >= 1 ? `${v.toFixed(1)} µs` : `${(v * 1000).toFixed(0)} ns`);
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

const rows = [];
const row = (figure, runs, p50, p95) => rows.push([figure, String(runs), p50, p95]);
const missing = (figure, why) => rows.push([figure, "-", `not measured: ${why}`, ""]);

function samplesRow(figure, samples, format) {
  if (!samples || samples.length === 0) return missing(figure, "no samples");
  row(figure, samples.length, format(percentile(samples, 50)), format(percentile(samples, 95)));
}

// Google Benchmark's JSON: each repetition's time in microseconds, by benchmark name.
function repetitions(report) {
  const byName = new Map();
  for (const b of report?.benchmarks ?? []) {
    if (b.run_type !== "iteration") continue;
    const toMicro = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 }[b.time_unit];
    const entry = byName.get(b.run_name) ?? { times: [], rates: [], label: b.label, counters: b };
    entry.times.push(b.real_time * toMicro);
    if (b.bytes_per_second) entry.rates.push(b.bytes_per_second / 1e6);
    byName.set(b.run_name, entry);
  }
  return byName;
}

const desktop = read("desktop.json");
const sideBySide = [];
let summed = [];
if (desktop) {
  samplesRow("shortcut release → prompt window mapped and active", desktop.open_latency_ms, ms);
  if (desktop.open_latency_ms?.length) rows.at(-1)[3] += ` (p90 ${ms(percentile(desktop.open_latency_ms, 90))})`;
  samplesRow("the same from mousepad, a word selected (the copy keystroke's road)", desktop.open_latency_copy_road_ms, ms);
  if (desktop.escapes_repeated) rows.push([`Escape right after an opening, not answered and sent again`, String(desktop.runs), `${desktop.escapes_repeated} times`, ""]);
  samplesRow("mock writes a delta → its text in the page's DOM", desktop.delta_to_dom_ms, ms);
  samplesRow(`mock writes the last of ${desktop.burst_deltas?.toLocaleString("en") ?? "?"} deltas → all in the page's DOM`, desktop.burst_last_delta_to_dom_ms, ms);
  samplesRow(`mock writes the last of ${desktop.huge_deltas ?? "?"} deltas of 4 MiB → all in the page's DOM`, desktop.huge_last_delta_to_dom_ms, ms);
  if (desktop.huge_floor_ms?.length && desktop.huge_last_delta_to_dom_ms?.length) {
    const floor = percentile(desktop.huge_floor_ms, 50);
    rows.at(-1)[3] += ` (floor: a bare page lays out the same pieces in ${ms(floor)}; ${(percentile(desktop.huge_last_delta_to_dom_ms, 50) / floor).toFixed(2)}x)`;
  }
  samplesRow(`mock writes the last of ${desktop.huge_deltas ?? "?"} deltas of 4 MiB → status "Ready to copy"`, desktop.huge_last_delta_to_ready_ms, ms);
  samplesRow("Escape while a 4 MiB answer streams → prompt window hidden", desktop.escape_during_huge_ms, ms);
  if (desktop.escape_during_huge_ms?.length && desktop.escape_floor_ms?.length) {
    const floor = percentile(desktop.escape_floor_ms, 50);
    rows.at(-1)[3] += ` (floor: Escape on a ready one-word answer hides in ${ms(floor)}; ${(percentile(desktop.escape_during_huge_ms, 50) / floor).toFixed(2)}x)`;
  }
  const lists = desktop.prompt_list_first_card_ms ?? {};
  for (const [count, samples] of Object.entries(lists)) {
    if (count === "1") continue;
    samplesRow(`${Number(count).toLocaleString("en")} stored prompts: first paint → first card`, samples, ms);
    if (samples.length && lists[1]?.length) rows.at(-1)[3] += ` (${(percentile(samples, 50) / percentile(lists[1], 50)).toFixed(2)}x one prompt)`;
  }
  const median = (samples) => (samples?.length ? percentile(samples, 50) : null);
  const v = desktop.variants;
  const figures = [
    ["idle PSS, windows hidden", "idle_pss_kib", mib],
    [`PSS after ${desktop.openings} openings`, "after_openings_pss_kib", mib],
    ["cold start → first paint", "cold_start_ms", ms],
  ];
  for (const [name, field, format] of figures) {
    const cells = [name];
    for (const key of Object.keys(v)) {
      const m = median(v[key][field]);
      const ratios = ["floor_two", "floor_one"]
        .filter((f) => f !== key && median(v[f]?.[field]))
        .map((f) => `${(m / median(v[f][field])).toFixed(2)}x ${f === "floor_two" ? "F2" : "F1"}`);
      cells.push(m === null ? "-" : `${format(m)}${ratios.length && !key.startsWith("floor") ? ` (${ratios.join(", ")})` : ""}`);
    }
    sideBySide.push(cells);
  }
  sideBySide.unshift(["figure (median of " + desktop.rounds + " rounds)", ...Object.values(v).map((e) => e.label)]);
  summed = Object.values(v).map((e) => `${e.label}: ${(e.processes ?? []).map((p) => `${p.name} ${mib(p.pss_kib)}`).join(", ")}`);
} else {
  missing("desktop figures", "the desktop run failed (see above)");
}

const bridge = read("bridge.json");
if (bridge) {
  samplesRow(`bridge: a ${mib(bridge.big_reply_bytes / 1024)} command answer, call → value in the page`, bridge.big_reply_ms, ms);
  samplesRow(`bridge: ${bridge.small_events} small events in a burst → the last one handled in the page`, bridge.small_events_ms, ms);
} else {
  missing("bridge figures", "the bridge run failed");
}

if (stripped && fs.existsSync(stripped)) {
  const micro = repetitions(read("micro.json"));
  const table = micro.get("walk_asset_table")?.counters;
  const embedded = table ? ` (pages: ${table.files} files, ${mib(table.stored_bytes / 1024)} Brotli)` : "";
  rows.push([`stripped executable with its embedded pages${embedded}`, "-", mib(fs.statSync(stripped).size / 1024), ""]);
}

for (const [name, entry] of repetitions(read("event_stream.json"))) {
  const size = name.split("/")[1];
  const rate = entry.rates.length ? `, ${percentile(entry.rates, 50).toFixed(0)} MB/s at p50` : "";
  row(`event-stream reader: a ${size} MB stream in 16 KiB pieces${rate}`, entry.times.length, us(percentile(entry.times, 50)), us(percentile(entry.times, 95)));
}

const micro = repetitions(read("micro.json"));
const microNames = {
  fetch_index_html: "asset table: fetch /index.html",
  fetch_largest_asset: "asset table: fetch the largest file",
  fetch_missing_path: "asset table: fetch a missing path",
  save_prompts_store: "store: write a file of 50 prompts",
};
for (const [name, label] of Object.entries(microNames)) {
  const entry = micro.get(name);
  if (!entry) continue;
  const detail = name === "fetch_largest_asset" && entry.label ? ` (${entry.label})` : "";
  row(label + detail, entry.times.length, us(percentile(entry.times, 50)), us(percentile(entry.times, 95)));
}

const store = read("store_latency.json");
samplesRow("store: a change → on disk by itself (100 ms debounce)", store?.samples_ms, ms);

const cpus = os.cpus();
const load = os.loadavg().map((l) => l.toFixed(1)).join(" ");
console.log("");
console.log(`Marrowquill figures, measured in this run on ${cpus.length} cores (${cpus[0]?.model.trim() ?? "unknown CPU"}), load average ${load}`);
console.log("Desktop figures: Xvfb + openbox; each sample is one run. Native figures: one sample per repetition.");
const header = ["figure", "runs", "p50", "p95"];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (cells) => cells.map((c, i) => (i === 1 ? c.padStart(widths[i]) : c.padEnd(widths[i]))).join("  ").trimEnd();
console.log(line(header));
console.log(widths.map((w) => "-".repeat(w)).join("  "));
for (const r of rows) console.log(line(r));

if (sideBySide.length) {
  console.log("");
  console.log("Footprint beside the floor (F1: bare WebKitGTK, one view, defaults; F2: two related views, acceleration off)");
  const columns = sideBySide[0].length;
  const w = [...Array(columns).keys()].map((i) => Math.max(...sideBySide.map((r) => r[i].length)));
  for (const [i, r] of sideBySide.entries()) {
    console.log(r.map((c, j) => c.padEnd(w[j])).join("  ").trimEnd());
    if (i === 0) console.log(w.map((n) => "-".repeat(n)).join("  "));
  }
  if (process.env.MQ_BENCH_COMPARE) console.log(`compared build: ${process.env.MQ_BENCH_COMPARE}`);
  console.log("processes summed (PSS in the last idle round):");
  for (const line of summed) console.log(`  ${line}`);
}
