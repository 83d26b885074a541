// The browser tests' entry to the scripted native side. Bundled into a script that runs in the
// page before any page script, it becomes the page's bridge and hands the test its own side.
import { installFakeBridge } from "./fakeBridge";
import { scriptNative, type NativeSeed } from "./scriptedNative";

interface BrowserTestSide {
  calls: { cmd: string; args: unknown }[];
  unanswered: string[];
  // The channel argument of each "stream_llm" call, in call order.
  streams: string[];
  // Sends on a channel named as a command argument ("__CHANNEL__:<id>"); false when closed.
  send(channel: string, message: unknown): boolean;
  emit(event: string, payload: unknown): void;
}

declare global {
  interface Window {
    __MQ_FAKE__?: BrowserTestSide;
  }
}

export function installScriptedNative(seed: NativeSeed): void {
  // Native replies arrive on a later turn of the event loop.
  const bridge = installFakeBridge({ answerLater: true });
  const native = scriptNative(bridge, seed);
  window.__MQ_FAKE__ = {
    calls: bridge.calls,
    unanswered: bridge.unanswered,
    streams: native.state.streams,
    send: (channel, message) => bridge.send(channel, message),
    emit: (event, payload) => bridge.emit(event, payload),
  };
}
