// A scripted stand-in for the native bridge, for page tests and browser tests. It records every
// call and answers through handlers that a test sets per command.
import type { EventMessage, NativeBridge } from "./bridge";
import type { CommandAnswer, CommandName, WireArgs } from "./commands";

export interface RecordedCall {
  cmd: string;
  args: unknown;
}

export type CommandHandler = (args: any) => unknown | Promise<unknown>;
// The program's own commands are answered with the type their table gives.
export type HandlerFor<C extends string> = C extends CommandName
  ? (args: WireArgs<C>) => CommandAnswer<C> | Promise<CommandAnswer<C>>
  : CommandHandler;
type CallOf<C extends string> = C extends CommandName ? WireArgs<C> : unknown;

interface FakeBridgeOptions {
  // Runs each handler on a later turn of the event loop, as native replies arrive, instead of
  // at once (a test that fakes the timers needs the latter).
  answerLater?: boolean;
}

export class FakeBridge implements NativeBridge {
  readonly calls: RecordedCall[] = [];
  // Commands that nothing answers, in call order.
  readonly unanswered: string[] = [];
  private handlers = new Map<string, CommandHandler>();
  private channels = new Map<number, (message: unknown) => void>();
  private listeners = new Map<number, { event: string; handler: (m: EventMessage<unknown>) => void }>();
  private nextId = 1;

  constructor(private readonly options: FakeBridgeOptions = {}) {}

  // Answers `cmd` with `handler`'s value (or its thrown error, as the command's error text).
  on<C extends string>(cmd: C, handler: HandlerFor<C>): this {
    this.handlers.set(cmd, handler as CommandHandler);
    return this;
  }

  // The handler answering `cmd` now, for a test that wraps it.
  handlerOf<C extends string>(cmd: C): HandlerFor<C> | undefined {
    return this.handlers.get(cmd) as HandlerFor<C> | undefined;
  }

  callsOf<C extends string>(cmd: C): CallOf<C>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args as CallOf<C>);
  }

  async invoke(cmd: string, args: unknown): Promise<unknown> {
    // Arguments travel as JSON, so a Channel turns into its text form here as it does natively.
    const wire = args instanceof Uint8Array ? args : JSON.parse(JSON.stringify(args ?? {}));
    this.calls.push({ cmd, args: wire });
    if (this.options.answerLater) await new Promise((later) => setTimeout(later, 0));
    const handler = this.handlers.get(cmd);
    if (handler) return handler(wire);
    if (cmd === "plugin:event|listen" || cmd === "plugin:event|unlisten") return this.nextId++;
    if (cmd === "plugin:event|emit") {
      const { event, payload } = wire as { event: string; payload: unknown };
      this.emit(event, payload);
      return null;
    }
    this.unanswered.push(cmd);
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

  // Sends `message` on the channel that a command argument named ("__CHANNEL__:<id>"); false
  // when the page has closed it.
  send(channel: string | number, message: unknown): boolean {
    const id = typeof channel === "number" ? channel : Number(channel.replace("__CHANNEL__:", ""));
    const handler = this.channels.get(id);
    handler?.(message);
    return handler !== undefined;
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

export function installFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  const fake = new FakeBridge(options);
  window.__MQ_IPC__ = fake;
  return fake;
}
