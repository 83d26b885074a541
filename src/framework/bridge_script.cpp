#include "framework/bridge_script.hpp"

namespace mq {

std::string_view bridge_script() {
    return R"JS((() => {
  if (window.__MQ_IPC__) return;
  const post = (message) => window.webkit.messageHandlers.mq.postMessage(JSON.stringify(message));
  const pending = new Map();
  const channels = new Map();
  const listeners = new Map();
  let nextId = 1;
  Object.defineProperty(window, "__MQ_IPC__", {
    configurable: false,
    writable: false,
    value: Object.freeze({
      invoke(cmd, args) {
        return new Promise((resolve, reject) => {
          const id = nextId++;
          pending.set(id, { resolve, reject });
          try {
            if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
              post({ id, cmd, bytes: Array.from(new Uint8Array(args)) });
            } else {
              post({ id, cmd, args: args === undefined ? {} : args });
            }
          } catch (error) {
            pending.delete(id);
            reject(String(error));
          }
        });
      },
      reply(id, ok, value) {
        const call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        (ok ? call.resolve : call.reject)(value);
      },
      registerChannel(onMessage) {
        const id = nextId++;
        channels.set(id, onMessage);
        return id;
      },
      unregisterChannel(id) {
        channels.delete(id);
      },
      channel(id, message) {
        const onMessage = channels.get(id);
        if (onMessage) onMessage(message);
      },
      addListener(event, handler) {
        const id = nextId++;
        listeners.set(id, { event, handler });
        return id;
      },
      removeListener(id) {
        listeners.delete(id);
      },
      event(event, payload) {
        for (const [id, listener] of listeners) {
          if (listener.event === event) listener.handler({ event, id, payload });
        }
      },
    }),
  });
})();
)JS";
}

}  // namespace mq
