import { startDragging, type WindowLabel } from "../platform/window";

// Elements marked `data-drag-area` move the window when the primary button is pressed on
// them; marks of `data-no-drag` inside them keep their controls working.
export const DRAG_AREA = { "data-drag-area": "" } as const;
export const NO_DRAG = { "data-no-drag": "" } as const;

export function installDragAreas(label: WindowLabel): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const marked = event.target.closest("[data-drag-area], [data-no-drag]");
    if (!marked || !marked.hasAttribute("data-drag-area")) return;
    startDragging(label).catch((error) => console.error("Failed to start dragging the window:", error));
  };
  document.addEventListener("mousedown", onMouseDown);
  return () => document.removeEventListener("mousedown", onMouseDown);
}
