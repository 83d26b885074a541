// The page side of the native bridge. The native side injects `window.__MQ_IPC__` before any
// page script runs; this module is the only place that knows it exists.

export interface EventMessage<T> {
  event: string;
  id: number;
  payload: T;
}

export interface NativeBridge {
  invoke(cmd: string, args: unknown): Promise<unknown>;
  registerChannel(onMessage: (message: unknown) => void): number;
  unregisterChannel(id: number): void;
  addListener(event: string, handler: (message: EventMessage<unknown>) => void): number;
  removeListener(id: number): void;
}

declare global {
  interface Window {
    __MQ_IPC__?: NativeBridge;
  }
}

export function bridge(): NativeBridge {
  const native = window.__MQ_IPC__;
  if (!native) throw new Error("The native bridge is not available");
  return native;
}
