import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

// Rows drawn beyond each edge of the visible part, so that a quick scroll or a Tab to the next
// card finds it drawn.
const OVERSCAN = 8;
// A row's height before it has been measured.
const ESTIMATED_ROW = 112;

interface RowWindow {
  start: number;
  end: number;
}

function scrollParent(element: HTMLElement | null): HTMLElement | null {
  for (let at = element?.parentElement ?? null; at; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === "auto" || overflow === "scroll") return at;
  }
  return null;
}

// The rows of a long list that are on screen: the list draws only those (and a few around
// them) between two spacers that hold the place of the others, so its cost follows the window's
// height and not the list's length. `gap` is the space between two rows.
export function useVisibleRows(count: number, list: RefObject<HTMLElement | null>, gap: number) {
  const heights = useRef<number[]>([]);
  const [rows, setRows] = useState<RowWindow>({ start: 0, end: Math.min(count, OVERSCAN * 2) });

  const rowHeight = (index: number) => (heights.current[index] || ESTIMATED_ROW) + gap;

  const update = useCallback(() => {
    const element = list.current;
    if (!element) return;
    const parent = scrollParent(element);
    // How far the view has scrolled into the list.
    const viewTop = (parent ? parent.getBoundingClientRect().top : 0) - element.getBoundingClientRect().top;
    const viewHeight = parent?.clientHeight || globalThis.innerHeight || 0;
    let start = 0;
    let top = 0;
    while (start < count && top + rowHeight(start) <= viewTop) top += rowHeight(start++);
    let end = start;
    while (end < count && top < viewTop + viewHeight) top += rowHeight(end++);
    const next = { start: Math.max(0, start - OVERSCAN), end: Math.min(count, end + OVERSCAN) };
    setRows((old) => (old.start === next.start && old.end === next.end ? old : next));
  }, [count, list, gap]);

  useLayoutEffect(() => {
    heights.current.length = count;
    update();
    const parent = scrollParent(list.current);
    const target: HTMLElement | Window = parent ?? globalThis.window;
    target.addEventListener("scroll", update, { passive: true });
    globalThis.addEventListener("resize", update);
    return () => {
      target.removeEventListener("scroll", update);
      globalThis.removeEventListener("resize", update);
    };
  }, [count, list, update]);

  // Called with each drawn row's element, to learn its height.
  const measure = useCallback((index: number, element: HTMLElement | null) => {
    if (element && element.offsetHeight > 0) heights.current[index] = element.offsetHeight;
  }, []);

  let before = 0;
  const end = Math.min(rows.end, count);
  for (let i = 0; i < rows.start; i++) before += rowHeight(i);
  let after = 0;
  for (let i = end; i < count; i++) after += rowHeight(i);
  return { start: rows.start, end, before, after, measure };
}
