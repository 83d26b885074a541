// The X display as the harness sees it: windows, their state, the active window, the user's
// keys and pointer (xdotool), screenshots (ImageMagick's import). Every tool call is bounded.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { scaled, waitFor } from "./wait.mjs";

const run = promisify(execFile);

export async function tool(command, args, { timeoutMs = 15_000, input, env = process.env } = {}) {
  const options = { timeout: scaled(timeoutMs), killSignal: "SIGKILL", maxBuffer: 16 << 20, env };
  if (input === undefined) {
    const { stdout } = await run(command, args, options);
    return stdout;
  }
  return new Promise((resolve, reject) => {
    const child = execFile(command, args, options, (error, stdout) => (error ? reject(error) : resolve(stdout)));
    child.stdin.end(input);
  });
}

export const xdotool = (...args) => tool("xdotool", args);

// Presses and releases keys the way a user does, e.g. key("ctrl+shift+k"), key("shift+Return").
export const key = (...names) => xdotool("key", ...names);
export const type = (text) => xdotool("type", "--delay", "20", text);

// Moves the pointer and waits until it is there (xdotool's own --sync waits forever when the
// pointer is there already).
export async function movePointer(px, py) {
  await xdotool("mousemove", String(px), String(py));
  await waitFor(`the pointer at ${px},${py}`, async () => {
    const m = /x:(-?\d+) y:(-?\d+)/.exec(await xdotool("getmouselocation"));
    return m && Number(m[1]) === px && Number(m[2]) === py;
  });
}

export async function activeWindow() {
  try {
    return Number((await xdotool("getactivewindow")).trim());
  } catch {
    return null;
  }
}

// Asks the window manager to activate `id` and waits until it is the active window. The request
// is made again while waiting: one that arrives while the window manager is busy mapping the
// window (or before the window is viewable) is dropped, and nothing would ask again.
export async function activate(id) {
  let asked = 0;
  await waitFor(`window ${id} to be active`, async () => {
    if ((await activeWindow()) === id) return true;
    if (Date.now() - asked >= 500) {
      asked = Date.now();
      await xdotool("windowactivate", String(id)).catch(() => {});
    }
    return false;
  });
}

// {mapped, x, y, width, height} of the window (absolute position of its inside), or null when
// the window does not exist.
export async function windowState(id) {
  let text;
  try {
    text = await tool("xwininfo", ["-id", String(id)]);
  } catch {
    return null;
  }
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(text)?.[1]);
  return {
    mapped: /Map State:\s+IsViewable/.test(text),
    x: number("Absolute upper-left X"),
    y: number("Absolute upper-left Y"),
    width: number("Width"),
    height: number("Height"),
  };
}

export async function property(id, name) {
  try {
    return await tool("xprop", ["-id", String(id), name]);
  } catch {
    return "";
  }
}

// The minimum size that the window's WM_NORMAL_HINTS ask for, or null.
export async function minimumSize(id) {
  const match = /minimum size: (\d+) by (\d+)/.exec(await property(id, "WM_NORMAL_HINTS"));
  return match ? { width: Number(match[1]), height: Number(match[2]) } : null;
}

export async function windowPid(id) {
  const match = /= (\d+)/.exec(await property(id, "_NET_WM_PID"));
  return match ? Number(match[1]) : null;
}

// Every window of the tree: {id, depth, name, instance, cls, width, height, x, y}, in tree order.
export async function allWindows() {
  const text = await tool("xwininfo", ["-root", "-tree"]);
  const windows = [];
  const line = /^(\s*)(0x[0-9a-f]+) (?:"(.*?)"|\(has no name\)): \((?:"([^"]*)" "([^"]*)")?\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/;
  for (const row of text.split("\n")) {
    const m = line.exec(row);
    if (!m) continue;
    windows.push({
      id: Number(m[2]),
      depth: m[1].length,
      name: m[3] ?? null,
      instance: m[4] ?? null,
      cls: m[5] ?? null,
      width: Number(m[6]),
      height: Number(m[7]),
      x: Number(m[8]),
      y: Number(m[9]),
    });
  }
  return windows;
}

// The tray icon named `name` docked in trayer's panel, or null.
export async function trayIcon(name) {
  const windows = await allWindows();
  const panel = windows.findIndex((w) => w.name === "panel" && w.cls === "trayer");
  if (panel < 0) return null;
  for (let i = panel + 1; i < windows.length && windows[i].depth > windows[panel].depth; i++) {
    if (windows[i].instance === name) return windows[i];
  }
  return null;
}

export async function screenshot(file) {
  await tool("import", ["-window", "root", file], { timeoutMs: 30_000 });
}
