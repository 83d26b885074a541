// Client of the native window service. Each page knows its own window's label.
import { invoke } from "../ipc";

export type WindowLabel = "main" | "prompt";

export function hideWindow(label: WindowLabel): Promise<void> {
  return invoke("plugin:window|hide", { label });
}

// Moves the window with the mouse; call it from the press of the primary button.
export function startDragging(label: WindowLabel): Promise<void> {
  return invoke("plugin:window|start_dragging", { label });
}

export function isWindowVisible(label: WindowLabel): Promise<boolean> {
  return invoke("plugin:window|is_visible", { label });
}
