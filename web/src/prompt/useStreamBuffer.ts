import { useCallback, useEffect, useRef, useState } from "react";

// A text shown as it grows: the first `count` entries of `pieces`, `length` code units in all.
// `pieces` only grows; a new text starts a new array.
export interface GrowingText {
  pieces: readonly string[];
  count: number;
  length: number;
}

export const NO_TEXT: GrowingText = Object.freeze({ pieces: Object.freeze([]) as readonly string[], count: 0, length: 0 });

export function textOf({ pieces, count }: GrowingText): string {
  return count === 1 ? pieces[0] : pieces.slice(0, count).join("");
}

export function wholeText(text: string): GrowingText {
  return text === "" ? NO_TEXT : { pieces: [text], count: 1, length: text.length };
}

// A frame's bound where the page draws no frames (its window hidden): pieces still show.
const FRAME_BOUND_MS = 100;

// The streamed answer so far, kept as its pieces: a piece costs the same however long the answer
// has grown, and the whole text is joined only when asked for (copying, the word diff). The page
// draws what came at most once a frame, however many pieces arrive in it, so that a fast stream
// never keeps the page from its keys; `flush` shows what came at once.
export function useStreamBuffer() {
  const pieces = useRef<string[]>([]);
  const length = useRef(0);
  const [stream, setStream] = useState<GrowingText>(NO_TEXT);
  const pending = useRef<{ frame: number; timer: ReturnType<typeof setTimeout> } | null>(null);

  const unschedule = useCallback(() => {
    if (!pending.current) return;
    cancelAnimationFrame(pending.current.frame);
    clearTimeout(pending.current.timer);
    pending.current = null;
  }, []);
  const flush = useCallback(() => {
    if (!pending.current) return;
    unschedule();
    setStream({ pieces: pieces.current, count: pieces.current.length, length: length.current });
  }, [unschedule]);
  const addPart = useCallback(
    (part: string) => {
      if (!part) return;
      pieces.current.push(part);
      length.current += part.length;
      if (pending.current) return;
      pending.current = { frame: requestAnimationFrame(flush), timer: setTimeout(flush, FRAME_BOUND_MS) };
    },
    [flush],
  );
  const reset = useCallback(() => {
    unschedule();
    pieces.current = [];
    length.current = 0;
    setStream(NO_TEXT);
  }, [unschedule]);
  useEffect(() => unschedule, [unschedule]);
  return { stream, addPart, flush, reset };
}
