// A scripted stand-in for the native bridge, for page tests and browser tests. It records every
// call and answers through handlers that a test sets per command.
import type { EventMessage, NativeBridge } from "./bridge";

export interface RecordedCall {
  cmd: string;
  args: unknown;
}

export type CommandHandler = (args: any) => unknown | Promise<unknown>;

export class FakeBridge implements NativeBridge {
  readonly calls: RecordedCall[] = [];
  private handlers = new Map<string, CommandHandler>();
  private channels = new Map<number, (message: unknown) => void>();
  private listeners = new Map<number, { event: string; handler: (m: EventMessage<unknown>) => void }>();
  private nextId = 1;

  // Answers `cmd` with `handler`'s value (or its thrown error, as the command's error text).
  on(cmd: string, handler: CommandHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd: string): unknown[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  async invoke(cmd: string, args: unknown): Promise<unknown> {
    // Arguments travel as JSON, so a Channel turns into its text form here as it does natively.
    const wire = args instanceof Uint8Array ? args : JSON.parse(JSON.stringify(args ?? {}));
    this.calls.push({ cmd, args: wire });
    const handler = this.handlers.get(cmd);
    if (handler) return handler(wire);
    if (cmd === "plugin:event|listen" || cmd === "plugin:event|unlisten") return this.nextId++;
    if (cmd === "plugin:event|emit") {
      const { event, payload } = wire as { event: string; payload: unknown };
      this.emit(event, payload);
      return null;
    }
    throw `Command ${cmd} not found`;
  }

  registerChannel(onMessage: (message: unknown) => void): number {
    const id = this.nextId++;
    this.channels.set(id, onMessage);
    return id;
  }

  unregisterChannel(id: number): void {
    this.channels.delete(id);
  }

  // Sends `message` on the channel that a command argument named ("__CHANNEL__:<id>").
  send(channel: string | number, message: unknown): void {
    const id = typeof channel === "number" ? channel : Number(channel.replace("__CHANNEL__:", ""));
    this.channels.get(id)?.(message);
  }

  addListener(event: string, handler: (message: EventMessage<unknown>) => void): number {
    const id = this.nextId++;
    this.listeners.set(id, { event, handler });
    return id;
  }

  removeListener(id: number): void {
    this.listeners.delete(id);
  }

  // Delivers an event as the native side would.
  emit(event: string, payload: unknown): void {
    for (const [id, l] of this.listeners) if (l.event === event) l.handler({ event, id, payload });
  }
}

export function installFakeBridge(): FakeBridge {
  const fake = new FakeBridge();
  window.__MQ_IPC__ = fake;
  return fake;
}
