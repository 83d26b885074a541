// The pages' event shapes under random and mutated JSON payloads. Each execution is one payload
// judged against every event the pages listen to: the check answers true or false and never
// throws, leaves the payload as it was, and what it takes holds what that event's listeners read.
// The first failure is kept in the artifacts folder and ends the run, as libFuzzer does.
// Usage: node fuzz/page_events.mjs --shapes <bundled events module> (--runs n | --seconds s)
//                                  --artifacts <folder> [--seed n]
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

const { values: options } = parseArgs({
  options: {
    shapes: { type: "string" },
    runs: { type: "string" },
    seconds: { type: "string" },
    artifacts: { type: "string" },
    seed: { type: "string" },
  },
});
if (!options.shapes || !options.artifacts || (!options.runs && !options.seconds)) {
  console.error("usage: page_events.mjs --shapes <module> (--runs n | --seconds s) --artifacts <folder> [--seed n]");
  process.exit(2);
}
const { PAGE_EVENTS, hasShapeOf, isPendingPrompt } = await import(pathToFileURL(resolve(options.shapes)).href);

// What each event's listeners read of its payload: a member that is a text when present (null
// counts as absent), a boolean that must be there, or nothing at all.
const TEXT = "text or absent";
const BOOLEAN = "boolean";
const READS = {
  open_prompt: { prompt_id: TEXT, source: TEXT, content: TEXT, notice: TEXT, error: TEXT },
  rerun_prompt: { prompt_id: TEXT },
  "theme-changed": { theme: TEXT },
  "notification-area-changed": { shown: BOOLEAN },
  "mq://close-requested": null,
  "mq://color-scheme-changed": null,
};
const unread = PAGE_EVENTS.filter((event) => !(event in READS));
if (unread.length > 0) {
  console.error(`Failed to fuzz the page events: no reads listed for ${unread.join(", ")}`);
  process.exit(2);
}

function holdsReads(reads, payload) {
  if (reads === null) return true;
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return false;
  return Object.entries(reads).every(([name, kind]) => {
    const member = Object.hasOwn(payload, name) ? payload[name] : undefined;
    return kind === BOOLEAN ? typeof member === "boolean" : member == null || typeof member === "string";
  });
}

// A small seeded generator, so that a run can be repeated.
let state = Number(options.seed ?? Date.now()) >>> 0;
const seed = state;
function next() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const below = (n) => Math.floor(next() * n);
const pick = (items) => items[below(items.length)];

// Member names the listeners read, names every object answers to, and others.
const NAMES = [
  ...new Set(Object.values(READS).flatMap((reads) => (reads ? Object.keys(reads) : []))),
  "__proto__", "constructor", "toString", "valueOf", "hasOwnProperty", "length", "payload", "event", "id", "", "0",
];
const TEXTS = ["", "manual", "clipboard", "p-fix", "dark", "light", "system", "true", "null", "\u0000", "\ud800", "é", "x".repeat(300)];
const NUMBERS = [0, -0, 1, -1, 5, 3.5, 1e308, -1e308, 2 ** 53, Number.MIN_VALUE];

function randomText() {
  if (next() < 0.7) return pick(TEXTS);
  let text = "";
  for (let i = below(12); i > 0; i--) text += String.fromCharCode(next() < 0.8 ? 32 + below(95) : below(0x10000));
  return text;
}

function randomValue(depth) {
  const kinds = depth > 3 ? 4 : 7;
  switch (below(kinds)) {
    case 0: return null;
    case 1: return next() < 0.5;
    case 2: return pick(NUMBERS);
    case 3: return randomText();
    case 4: return Array.from({ length: below(4) }, () => randomValue(depth + 1));
    default: {
      const record = {};
      for (let i = below(6); i > 0; i--) record[next() < 0.85 ? pick(NAMES) : randomText()] = randomValue(depth + 1);
      return record;
    }
  }
}

// Payloads of the right shape for each event, to mutate from.
const VALID = [
  { prompt_id: "", source: "manual", content: "text" },
  { prompt_id: "p-fix", source: "clipboard", content: "x", notice: null, error: "no" },
  { prompt_id: "p-fix" },
  { theme: "dark" },
  { theme: null },
  { shown: true },
  { shown: false },
  {},
  null,
];

// A value's JSON text with a few bytes changed: what a page that writes its own JSON might send.
const JSON_BYTES = '{}[]",:0123456789.eE+-tfnul\\ ';
function mutateText(value) {
  let text = JSON.stringify(value) ?? "null";
  for (let i = 1 + below(3); i > 0; i--) {
    const at = below(text.length + 1);
    const piece = next() < 0.5 ? pick(JSON_BYTES) : JSON.stringify(randomValue(2)) ?? "";
    switch (below(3)) {
      case 0: text = text.slice(0, at) + piece + text.slice(at); break;
      case 1: text = text.slice(0, at) + text.slice(at + 1 + below(4)); break;
      default: text = text.slice(0, at) + piece + text.slice(at + 1); break;
    }
  }
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

// A valid payload with one member changed, dropped, renamed or added.
function mutateMember(value) {
  if (typeof value !== "object" || value === null) return randomValue(0);
  const copy = { ...value };
  const names = Object.keys(copy);
  const name = names.length > 0 && next() < 0.7 ? pick(names) : pick(NAMES);
  switch (below(4)) {
    case 0: delete copy[name]; break;
    case 1: copy[name] = randomValue(1); break;
    case 2: return next() < 0.5 ? [copy] : { payload: copy };
    default: copy[randomText()] = randomValue(1); break;
  }
  return copy;
}

// A payload as a page receives it: through JSON, so "__proto__" is a member like any other.
function asReceived(value) {
  return JSON.parse(JSON.stringify(value) ?? "null");
}

function nextPayload() {
  const way = below(10);
  if (way < 4) return asReceived(randomValue(0));
  if (way < 7) return asReceived(mutateMember(pick(VALID)));
  if (way < 9) {
    const mutated = mutateText(pick(VALID));
    if (mutated.ok) return mutated.value;
  }
  return next() < 0.5 ? undefined : pick(VALID);
}

function failure(event, payload, why) {
  mkdirSync(options.artifacts, { recursive: true });
  const file = join(options.artifacts, `crash-${seed}-${executions}.json`);
  writeFileSync(file, JSON.stringify({ event, payload: payload === undefined ? "(no payload)" : payload }) + "\n");
  console.error(`Failed on "${event}" at execution ${executions} (seed ${seed}): ${why}\nkept as ${file}`);
}

function judge(event, payload, check) {
  let taken;
  try {
    taken = check(payload);
  } catch (error) {
    return `the check threw ${error?.stack ?? error}`;
  }
  if (typeof taken !== "boolean") return `the check answered ${typeof taken}, not a boolean`;
  if (taken && !holdsReads(READS[event], payload)) return "the check took a payload its listeners cannot read";
  return null;
}

// Every listened event's check, and the open request taken at mount, checked like the event.
const checks = [...PAGE_EVENTS.map((event) => [event, (value) => hasShapeOf(event, value)]), ["open_prompt", isPendingPrompt]];
const runs = options.runs ? Number(options.runs) : Infinity;
const deadline = options.seconds ? Date.now() + Number(options.seconds) * 1000 : Infinity;
let executions = 0;
let crashes = 0;
const started = Date.now();
run: while (executions < runs) {
  if (executions % 4096 === 0 && Date.now() >= deadline) break;
  const payload = nextPayload();
  const before = JSON.stringify(payload);
  for (const [event, check] of checks) {
    const why = judge(event, payload, check);
    if (why) {
      failure(event, payload, why);
      crashes++;
      executions++;
      break run;
    }
  }
  if (JSON.stringify(payload) !== before) {
    failure("every event", before === undefined ? undefined : JSON.parse(before), "a check changed the payload");
    crashes++;
    executions++;
    break;
  }
  executions++;
}
const seconds = Math.max((Date.now() - started) / 1000, 0.001);
console.log(`seed ${seed}: ${PAGE_EVENTS.length} events`);
console.log(`stat::number_of_executed_units: ${executions}`);
console.log(`stat::average_exec_per_sec:     ${Math.round(executions / seconds)}`);
console.log(`stat::crashes:                  ${crashes}`);
process.exit(crashes > 0 ? 1 : 0);
