import { useLayoutEffect, useRef } from "react";
import type { GrowingText } from "./useStreamBuffer";

// A block is closed at the first line break once it holds this much, and at this hard bound in
// a text without line breaks. Each block is laid out on its own, so a piece costs the layout of
// the last block only, however long the text.
const BLOCK_SOFT = 16 * 1024;
const BLOCK_HARD = 128 * 1024;

interface Shown {
  pieces: readonly string[] | null;
  count: number;
  last: Text | null;
}

function appendText(container: HTMLElement, shown: Shown, text: string) {
  let rest = text;
  while (rest !== "") {
    let last = shown.last;
    if (!last) {
      const block = document.createElement("div");
      block.dataset.textBlock = "";
      last = document.createTextNode("");
      block.appendChild(last);
      container.appendChild(block);
      shown.last = last;
    }
    const room = BLOCK_HARD - last.length;
    let take = Math.min(rest.length, room);
    let closes = take === room;
    if (last.length + take >= BLOCK_SOFT) {
      const from = Math.max(0, BLOCK_SOFT - last.length - 1);
      const lineEnd = rest.indexOf("\n", from);
      if (lineEnd >= 0 && lineEnd < take) {
        take = lineEnd + 1;
        closes = true;
      }
    }
    last.appendData(rest.slice(0, take));
    rest = rest.slice(take);
    if (closes) {
      // A closed block no longer changes: the page may skip it while it is out of view.
      (last.parentNode as HTMLElement).className = "answer-block";
      shown.last = null;
    }
  }
}

// Shows a growing text by appending what is new to the page, never setting the text again: a
// block element of line-break-ended blocks of text, each marked as one of ours. The same element shows a whole text, given
// as one piece.
export function AppendingText({ text }: { text: GrowingText }) {
  const container = useRef<HTMLDivElement>(null);
  const shown = useRef<Shown>({ pieces: null, count: 0, last: null });

  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    const state = shown.current;
    if (state.pieces !== text.pieces || text.count < state.count) {
      element.replaceChildren();
      shown.current = { pieces: text.pieces, count: 0, last: null };
    }
    const now = shown.current;
    // The pieces that came since the last drawing, written at once.
    if (text.count > now.count) appendText(element, now, text.pieces.slice(now.count, text.count).join(""));
    now.count = text.count;
  }, [text]);

  return <div ref={container} data-text-block="" />;
}
