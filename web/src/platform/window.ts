// Client of the native window service. Each page knows its own window's label.
import { invoke, listen, type UnlistenFn } from "../ipc";

export type WindowLabel = "main" | "prompt";

export function hideWindow(label: WindowLabel): Promise<void> {
  return invoke("plugin:window|hide", { label });
}

// Moves the window with the mouse; call it from the press of the primary button.
export function startDragging(label: WindowLabel): Promise<void> {
  return invoke("plugin:window|start_dragging", { label });
}

// Maximises the window, or restores it when it is maximised.
export function toggleMaximize(label: WindowLabel): Promise<void> {
  return invoke("plugin:window|internal_toggle_maximize", { label });
}

// The native side tells a page each time its window is asked to close (Alt+F4, the window
// manager's close, or a page's request), once it has dealt with the window: the program's own
// windows are hidden by then, never closed.
export const CLOSE_REQUESTED_EVENT = "mq://close-requested" as const;

export function onCloseRequested(handler: () => void): Promise<UnlistenFn> {
  return listen(CLOSE_REQUESTED_EVENT, () => handler());
}
