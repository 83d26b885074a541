// Child processes of one test: output kept in files, every one ended by its own id.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { waitFor, within } from "./wait.mjs";

// Every process any test started: should the harness itself end abruptly, they are killed by
// id on its way out.
const everyStarted = new Set();
process.on("exit", () => {
  for (const entry of everyStarted) {
    if (!entry.running()) continue;
    try {
      process.kill(entry.pid, "SIGKILL");
    } catch {}
  }
});

export class Processes {
  constructor(dir) {
    this.dir = dir;
    this.started = [];
  }

  // Starts `command`; its standard output and error go to <dir>/<name>.stdout and .stderr.
  start(name, command, args = [], { env = process.env } = {}) {
    const stdoutPath = path.join(this.dir, `${name}.stdout`);
    const stderrPath = path.join(this.dir, `${name}.stderr`);
    const out = fs.openSync(stdoutPath, "w");
    const err = fs.openSync(stderrPath, "w");
    const child = spawn(command, args, { env, stdio: ["ignore", out, err] });
    fs.closeSync(out);
    fs.closeSync(err);
    const entry = {
      name,
      child,
      pid: child.pid,
      stdoutPath,
      stderrPath,
      ended: null,
      exited: new Promise((resolve) => {
        child.on("exit", (code, signal) => {
          entry.ended = { code, signal };
          resolve(entry.ended);
        });
        child.on("error", (error) => {
          entry.ended = { code: null, signal: null, error: error.message };
          resolve(entry.ended);
        });
      }),
      stdout: () => fs.readFileSync(stdoutPath, "utf8"),
      stderr: () => fs.readFileSync(stderrPath, "utf8"),
      running: () => entry.ended === null,
      // Processes that this one started, remembered so that they can be ended after it.
      helpers: new Map(),
      noteHelpers: () => {
        for (const pid of descendants(entry.pid)) entry.helpers.set(pid, startTime(pid));
      },
    };
    this.started.push(entry);
    everyStarted.add(entry);
    return entry;
  }

  // Takes on a running process that is not a child of the harness (a program that restarted
  // itself): it is ended like the others. Answers an entry with `pid` and `running()`.
  adopt(name, pid) {
    const started = startTime(pid);
    const entry = { name, pid, helpers: new Map() };
    entry.running = () => alive(pid) && startTime(pid) === started;
    entry.noteHelpers = () => {
      for (const child of descendants(pid)) entry.helpers.set(child, startTime(child));
    };
    this.started.push(entry);
    everyStarted.add(entry);
    return entry;
  }

  // Waits for `entry` to end by itself; answers {code, signal}.
  waitExit(entry, what, timeoutMs) {
    return within(`${what} to exit`, entry.exited, timeoutMs);
  }

  // Ends `entry` and the processes it started, as stopAll does.
  async stop(entry) {
    if (entry.running()) {
      entry.noteHelpers();
      await endProcess(entry.pid, () => !entry.running(), entry.exited);
    }
    for (const [pid, started] of entry.helpers) {
      // The same process, not a later one that got its id.
      const same = () => alive(pid) && startTime(pid) === started;
      if (same()) await endProcess(pid, () => !same());
    }
  }

  // Ends every process still running: SIGTERM by id, then SIGKILL after a bound. Processes
  // that a child started (the web view's helpers) and that outlive it are ended by id too.
  async stopAll() {
    for (const entry of [...this.started].reverse()) await this.stop(entry);
  }
}

// SIGTERM, then SIGKILL when the process has not ended within a bound.
async function endProcess(pid, ended, exited = null) {
  const gone = () => exited ?? waitFor(`process ${pid} to end`, ended, { timeoutMs: 5000 });
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  try {
    await within(`process ${pid} to end`, gone(), 5000);
  } catch {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
    await within(`process ${pid} to end after SIGKILL`, gone(), 5000).catch(() => {});
  }
}

function statFields(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

function startTime(pid) {
  try {
    return statFields(pid)[19];
  } catch {
    return null;
  }
}

export function alive(pid) {
  try {
    return statFields(pid)[0] !== "Z";
  } catch {
    return false;
  }
}

// Every process below `pid` in the process tree.
export function descendants(pid) {
  const children = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const ppid = Number(statFields(name)[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  const found = [];
  const queue = [pid];
  while (queue.length > 0) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}
