// A small runner for the end-to-end tests: each test (or group of steps sharing one program)
// gets an output folder and a process list; whatever happens, every process is ended. A
// failure keeps the folder (program output, a screenshot, notes) and prints its path.
import fs from "node:fs";
import path from "node:path";
import { Processes } from "./processes.mjs";
import * as x from "./x11.mjs";

export class Context {
  constructor(dir) {
    this.dir = dir;
    fs.mkdirSync(dir, { recursive: true });
    this.procs = new Processes(dir);
    this.cleanups = [];
    this.notes = [];
  }

  onCleanup(fn) {
    this.cleanups.push(fn);
  }

  // A fact the test establishes, printed with the result and kept in notes.txt.
  note(text) {
    this.notes.push(text);
    console.log(`      · ${text}`);
  }

  async cleanup() {
    for (const fn of this.cleanups.reverse()) {
      try {
        await fn();
      } catch (error) {
        console.log(`      (cleanup: ${error.message})`);
      }
    }
    await this.procs.stopAll();
  }
}

export class Runner {
  constructor(outRoot) {
    this.outRoot = outRoot;
    this.results = [];
    this.index = 0;
    fs.rmSync(outRoot, { recursive: true, force: true });
    fs.mkdirSync(outRoot, { recursive: true });
  }

  // Steps share one context, in order; after a failed step the rest do not run. With
  // MQ_E2E_ONLY set, only groups whose name matches it (a regular expression) run.
  async group(name, steps) {
    if (process.env.MQ_E2E_ONLY && !new RegExp(process.env.MQ_E2E_ONLY, "i").test(name)) return;
    const slug = name.replace(/[^a-z0-9]+/gi, "-").toLowerCase();
    const t = new Context(path.join(this.outRoot, slug));
    let failed = false;
    for (const [stepName, fn] of steps) {
      const label = `${++this.index}. ${stepName}`;
      if (failed) {
        console.log(`e2e: ${label} ... not run (an earlier step of "${name}" failed)`);
        this.results.push({ label, ok: false });
        continue;
      }
      console.log(`e2e: ${label}`);
      try {
        await fn(t);
        console.log(`e2e: ${label} ... passed`);
        this.results.push({ label, ok: true });
      } catch (error) {
        failed = true;
        await this.keepFailure(t, label, error);
        this.results.push({ label, ok: false });
      }
    }
    await t.cleanup();
    if (!failed) fs.rmSync(t.dir, { recursive: true, force: true });
  }

  test(name, fn) {
    return this.group(name, [[name, fn]]);
  }

  async keepFailure(t, label, error) {
    const shot = path.join(t.dir, "failure.png");
    let shotLine = `screenshot: ${shot}`;
    try {
      await x.screenshot(shot);
    } catch (shotError) {
      shotLine = `no screenshot: ${shotError.message}`;
      t.notes.push(shotLine);
    }
    fs.writeFileSync(path.join(t.dir, "notes.txt"), [...t.notes, "", String(error.stack ?? error)].join("\n") + "\n");
    console.log(`e2e: ${label} ... FAILED`);
    console.log(`      ${String(error.message).split("\n").join("\n      ")}`);
    console.log(`      ${shotLine}`);
    console.log(`      output kept in ${t.dir} (program output, notes.txt)`);
  }

  summary() {
    const failed = this.results.filter((r) => !r.ok);
    console.log("");
    for (const r of this.results) console.log(`  ${r.ok ? "passed" : "FAILED"}  ${r.label}`);
    console.log(`e2e: ${this.results.length - failed.length} of ${this.results.length} passed`);
    return failed.length === 0;
  }
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, found ${a}`);
}
