// The transparent strip along the window's top edge that moves the window; a double click
// maximises or restores it.
import { useEffect, useRef, type MouseEvent } from "react";
import { startDragging, toggleMaximize } from "../../platform/window";

// How far the pointer moves with the button held before the window manager's move starts. A move
// started at the press takes the pointer, so the second press of a double click would never
// reach the page.
const MOVE_THRESHOLD_PX = 4;

export function DragStrip() {
  // Ends the wait for a move that the current press may start.
  const stopWaiting = useRef<(() => void) | null>(null);
  useEffect(() => () => stopWaiting.current?.(), []);

  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    stopWaiting.current?.();
    // The second press of a double click arrives with a click count of 2.
    if (event.detail === 2) {
      toggleMaximize("main").catch((error) => console.error("Failed to toggle maximize:", error));
      return;
    }
    const from = { x: event.screenX, y: event.screenY };
    // On the document: the pointer may leave the strip before it has moved far enough.
    const onMove = (move: globalThis.MouseEvent) => {
      if ((move.buttons & 1) === 0) return stop();
      if (Math.max(Math.abs(move.screenX - from.x), Math.abs(move.screenY - from.y)) < MOVE_THRESHOLD_PX) return;
      stop();
      startDragging("main").catch((error) => console.error("Failed to start dragging:", error));
    };
    const stop = () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", stop);
      stopWaiting.current = null;
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", stop);
    stopWaiting.current = stop;
  };
  return <div data-drag-region onMouseDown={onMouseDown} className="fixed inset-x-0 top-0 z-40 h-12 bg-transparent select-none" />;
}
