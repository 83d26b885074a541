import { useCallback, useRef, useState } from "react";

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

// The streamed answer so far, kept as its pieces: a piece costs the same however long the answer
// has grown, and the whole text is joined only when asked for (copying, the word diff).
export function useStreamBuffer() {
  const pieces = useRef<string[]>([]);
  const length = useRef(0);
  const [stream, setStream] = useState<GrowingText>(NO_TEXT);
  const addPart = useCallback((part: string) => {
    if (!part) return;
    pieces.current.push(part);
    length.current += part.length;
    setStream({ pieces: pieces.current, count: pieces.current.length, length: length.current });
  }, []);
  const reset = useCallback(() => {
    pieces.current = [];
    length.current = 0;
    setStream(NO_TEXT);
  }, []);
  return { stream, addPart, reset };
}
