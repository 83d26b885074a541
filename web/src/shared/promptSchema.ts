// A stored prompt as the pages read it: its fields and their defaults, and the repairs a list read
// from disk gets (wrong-typed fields, repeated ids, gaps and ties in the order).
import { randomUuid } from "./uuid";

export interface StoredPrompt {
  id: string;
  name: string;
  prompt: string;
  order: number;
  shortcut: string | null;
  provider: string;
  model: string;
  showDiff: boolean;
  useSelectedText: boolean;
  createdAt: number;
  updatedAt: number;
  // Members written by other versions survive every read and write.
  [extra: string]: unknown;
}

export type NewPrompt = Partial<Omit<StoredPrompt, "id">>;
export type PromptUpdates = Partial<Omit<StoredPrompt, "id">>;

const MODULE_LOADED_AT = Date.now();

export const PROMPT_DEFAULTS: Readonly<StoredPrompt> = Object.freeze({
  id: "",
  name: "Untitled Prompt",
  prompt: "",
  order: 0,
  shortcut: null,
  provider: "openai",
  model: "gpt-5-nano",
  showDiff: false,
  useSelectedText: true,
  createdAt: MODULE_LOADED_AT,
  updatedAt: MODULE_LOADED_AT,
});

export type RawPrompt = Record<string, unknown>;

function isPositive(value: unknown): value is number {
  return typeof value === "number" && value > 0;
}

export function hasShortcut<P extends { shortcut?: unknown }>(prompt: P): prompt is P & { shortcut: string } {
  return typeof prompt.shortcut === "string" && prompt.shortcut !== "";
}

export function isValidPrompt(value: unknown): value is RawPrompt {
  return typeof value === "object" && value !== null && !Array.isArray(value) && typeof (value as RawPrompt).id === "string" && (value as RawPrompt).id !== "";
}

function createdAtOf(prompt: RawPrompt): number | undefined {
  return typeof prompt.createdAt === "number" ? prompt.createdAt : undefined;
}

function compareByOrder(a: RawPrompt, b: RawPrompt): number {
  const byOrder = (a.order as number) - (b.order as number);
  if (byOrder !== 0) return byOrder;
  const ca = createdAtOf(a);
  const cb = createdAtOf(b);
  return ca !== undefined && cb !== undefined ? ca - cb : 0;
}

// Sorts a list as the page's cache keeps it: by order, ties by creation time.
export function sortPrompts(prompts: StoredPrompt[]): StoredPrompt[] {
  return [...prompts].sort(compareByOrder);
}

export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    return a.length === other.length && a.every((item, i) => deepEqual(item, other[i]));
  }
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && deepEqual((a as RawPrompt)[k], (b as RawPrompt)[k]));
}

// A hand-edited file may hold one id twice; each later copy gets a fresh id so that each card is
// its own prompt. Gives the number renamed.
export function giveDuplicatesFreshIds(prompts: RawPrompt[]): number {
  const seen = new Set<string>();
  let renamed = 0;
  for (const prompt of prompts) {
    const id = prompt.id as string;
    if (seen.has(id)) {
      prompt.id = randomUuid();
      renamed += 1;
      console.warn(`Prompt id "${id}" was used more than once: the copy named "${String(prompt.name)}" now has the id ${prompt.id}`);
    }
    seen.add(prompt.id as string);
  }
  return renamed;
}

// The type each field must have; the default stands in for a stored value of another type.
export const FIELD_RULES: Record<string, { holds: (value: unknown) => boolean; expected: string }> = {
  name: { holds: (v) => typeof v === "string", expected: "a text" },
  prompt: { holds: (v) => typeof v === "string", expected: "a text" },
  shortcut: { holds: (v) => v === null || typeof v === "string", expected: "a text or null" },
  provider: { holds: (v) => typeof v === "string", expected: "a text" },
  model: { holds: (v) => typeof v === "string", expected: "a text" },
  showDiff: { holds: (v) => typeof v === "boolean", expected: "true or false" },
  useSelectedText: { holds: (v) => typeof v === "boolean", expected: "true or false" },
};

// The stored values of a prompt's fields that have the wrong type, by field name.
export function wrongTypedFields(prompt: RawPrompt): RawPrompt | null {
  let wrong: RawPrompt | null = null;
  for (const [field, rule] of Object.entries(FIELD_RULES)) {
    if (!Object.prototype.hasOwnProperty.call(prompt, field) || rule.holds(prompt[field])) continue;
    (wrong ??= {})[field] = prompt[field];
  }
  return wrong;
}

export function mergePromptDefaults(prompt: RawPrompt): StoredPrompt {
  const wrong = wrongTypedFields(prompt);
  if (wrong) {
    prompt = { ...prompt };
    for (const field of Object.keys(wrong)) delete prompt[field];
  }
  return {
    ...PROMPT_DEFAULTS,
    ...prompt,
    createdAt: isPositive(prompt.createdAt) ? prompt.createdAt : PROMPT_DEFAULTS.createdAt,
    updatedAt: isPositive(prompt.updatedAt) ? prompt.updatedAt : PROMPT_DEFAULTS.updatedAt,
  } as StoredPrompt;
}

// Gives every element a numeric order equal to its position, sorted by order then creation time.
export function normalizePromptOrder<T extends RawPrompt>(prompts: T[]): { prompts: T[]; changed: boolean } {
  let changed = false;
  const numbered = prompts.map((p, i) => {
    if (typeof p.order === "number" && Number.isFinite(p.order)) return p;
    changed = true;
    return { ...p, order: i };
  });
  const sorted = [...numbered].sort(compareByOrder).map((p, i) => {
    if (p.order === i) return p;
    changed = true;
    return { ...p, order: i };
  });
  return { prompts: sorted, changed };
}
