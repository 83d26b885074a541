// The events the pages listen to, each with the shape its payload must have. An event may come
// from the other page as well as from the native side, so its payload is checked like any
// outside input before a listener sees it: a malformed one is refused with a console line.
import type { PendingPrompt, RerunRequest } from "../prompt/types";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A record whose named members are each a text, null or absent.
function hasOptionalTexts(value: unknown, names: readonly string[]): value is Record<string, string | null | undefined> {
  if (!isRecord(value)) return false;
  return names.every((name) => value[name] === undefined || value[name] === null || typeof value[name] === "string");
}

const SHAPES = {
  open_prompt: (payload: unknown): payload is PendingPrompt =>
    hasOptionalTexts(payload, ["prompt_id", "source", "content", "notice", "error"]),
  rerun_prompt: (payload: unknown): payload is RerunRequest => hasOptionalTexts(payload, ["prompt_id"]),
  // Which theme it names is the theme module's to judge.
  "theme-changed": (payload: unknown): payload is { theme?: string | null } => hasOptionalTexts(payload, ["theme"]),
  "notification-area-changed": (payload: unknown): payload is { shown: boolean } =>
    isRecord(payload) && typeof payload.shown === "boolean",
  // The native side tells only that it happened.
  "mq://close-requested": (_payload: unknown): _payload is unknown => true,
  "mq://color-scheme-changed": (_payload: unknown): _payload is unknown => true,
};

export type PageEvent = keyof typeof SHAPES;
export type PayloadOf<E extends PageEvent> = (typeof SHAPES)[E] extends (payload: unknown) => payload is infer T ? T : never;

export const PAGE_EVENTS = Object.keys(SHAPES) as PageEvent[];

// Whether `payload` has the shape of `event`'s payload.
export function hasShapeOf<E extends PageEvent>(event: E, payload: unknown): payload is PayloadOf<E> {
  return SHAPES[event](payload);
}

// An open request as the native side answers "take_pending_prompt": the same shape as the event's.
export function isPendingPrompt(value: unknown): value is PendingPrompt {
  return SHAPES.open_prompt(value);
}
