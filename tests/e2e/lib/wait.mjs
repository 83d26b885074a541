// Bounded waits on conditions: every wait of the harness ends, with a message saying what it
// waited for and what it saw last. Every bound is multiplied by MQ_TEST_TIME_SCALE (default 1;
// the test scripts raise it on a loaded machine), so callers give the bound of a quiet machine.
import { setTimeout as delay } from "node:timers/promises";

export const DEFAULT_BOUND_MS = 20_000;

export const TIME_SCALE = (() => {
  const factor = Number(process.env.MQ_TEST_TIME_SCALE ?? "1");
  return Number.isFinite(factor) && factor >= 1 ? factor : 1;
})();

export function scaled(ms) {
  return Math.round(ms * TIME_SCALE);
}

// Thrown by a probe when what it waits for can no longer come (the process it watches ended):
// the wait ends at once with it, instead of trying until its bound.
export class NeverComing extends Error {}

export async function waitFor(what, probe, { timeoutMs = DEFAULT_BOUND_MS, intervalMs = 50 } = {}) {
  timeoutMs = scaled(timeoutMs);
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      if (error instanceof NeverComing) throw error;
      last = error;
    }
    if (Date.now() >= deadline) {
      const seen = last instanceof Error ? `last error: ${last.message}` : `last value: ${JSON.stringify(last)}`;
      throw new Error(`timed out after ${timeoutMs / 1000} s waiting for ${what} (${seen})`);
    }
    await delay(intervalMs);
  }
}

// Runs `promise` with a bound; rejects with `what` when the bound passes first.
export async function within(what, promise, timeoutMs = DEFAULT_BOUND_MS) {
  timeoutMs = scaled(timeoutMs);
  let timer;
  const bound = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${timeoutMs / 1000} s waiting for ${what}`)), timeoutMs);
  });
  try {
    return await Promise.race([promise, bound]);
  } finally {
    clearTimeout(timer);
  }
}
