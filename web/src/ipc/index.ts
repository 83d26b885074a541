import { bridge, type EventMessage } from "./bridge";
import { hasShapeOf, type PageEvent, type PayloadOf } from "./events";

export type { EventMessage } from "./bridge";
export type InvokeArgs = Record<string, unknown> | Uint8Array;

// A platform service's command; the program's own commands go through `command` (./commands.ts).
type PlatformCommand = `plugin:${string}`;

export function invoke<T>(cmd: PlatformCommand, args: InvokeArgs = {}): Promise<T> {
  return bridge().invoke(cmd, args) as Promise<T>;
}

// A one-way channel from the native side. It travels as a command argument in the text form
// "__CHANNEL__:<id>".
export class Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = bridge().registerChannel((message) => this.onmessage(message as T));
  }

  close(): void {
    bridge().unregisterChannel(this.id);
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

export type UnlistenFn = () => void;

// Listens to an event that the native side or another page emits. Only a payload of the event's
// shape reaches `handler`; any other is refused here, with a console line.
export async function listen<E extends PageEvent>(event: E, handler: (message: EventMessage<PayloadOf<E>>) => void): Promise<UnlistenFn> {
  const checked = (message: EventMessage<unknown>) => {
    if (hasShapeOf(event, message?.payload)) handler(message as EventMessage<PayloadOf<E>>);
    else console.error(`Failed to take a "${event}" event: its payload is not of the event's shape`);
  };
  const local = bridge().addListener(event, checked);
  try {
    await invoke("plugin:event|listen", { event, handler: local });
  } catch (error) {
    bridge().removeListener(local);
    throw error;
  }
  return () => {
    bridge().removeListener(local);
    void invoke("plugin:event|unlisten", { event, eventId: local }).catch(() => {});
  };
}

// Emits an event to every window.
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke("plugin:event|emit", { event, payload: payload ?? null });
}
