// The transparent strip along the window's top edge that moves the window; a double click
// maximises or restores it.
import type { MouseEvent } from "react";
import { startDragging, toggleMaximize } from "../../platform/window";

export function DragStrip() {
  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    // The second press of a double click arrives with a click count of 2.
    if (event.detail === 2) {
      toggleMaximize("main").catch((error) => console.error("Failed to toggle maximize:", error));
    } else {
      startDragging("main").catch((error) => console.error("Failed to start dragging:", error));
    }
  };
  return <div data-drag-region onMouseDown={onMouseDown} className="fixed inset-x-0 top-0 z-40 h-12 bg-transparent select-none" />;
}
