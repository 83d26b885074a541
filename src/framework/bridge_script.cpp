#include "framework/bridge_script.hpp"

namespace mq {

std::string_view bridge_script() {
    return R"JS((() => {
  if (window.__MQ_IPC__) return;
  // JSON.stringify writes a lone surrogate as an escape ("\ud800") that JSON readers refuse. An
  // escaped backslash is matched first, so text that only looks like such an escape stays.
  const wellFormed = (json) => json.replace(/\\\\|\\ud[89a-f][0-9a-f]{2}/g, (match) => (match.length === 2 ? match : "\\ufffd"));
  const post = (message) => window.webkit.messageHandlers.mq.postMessage(wellFormed(JSON.stringify(message)));
  const pending = new Map();
  const channels = new Map();
  const listeners = new Map();
  let nextId = 1;
  const handle = ([kind, first, second, third]) => {
    if (kind === "reply") {
      const call = pending.get(first);
      if (!call) return;
      pending.delete(first);
      (second ? call.resolve : call.reject)(third);
    } else if (kind === "channel") {
      const onMessage = channels.get(first);
      if (onMessage) onMessage(second);
    } else if (kind === "event") {
      for (const [id, listener] of listeners) {
        if (listener.event === first) listener.handler({ event: first, id, payload: second });
      }
    }
  };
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
      // A batch of native messages; one handler that throws does not cost the others.
      deliver(batch) {
        for (const message of JSON.parse(batch)) {
          try {
            handle(message);
          } catch (error) {
            console.error(error);
          }
        }
      },
      registerChannel(onMessage) {
        const id = nextId++;
        channels.set(id, onMessage);
        return id;
      },
      unregisterChannel(id) {
        channels.delete(id);
      },
      addListener(event, handler) {
        const id = nextId++;
        listeners.set(id, { event, handler });
        return id;
      },
      removeListener(id) {
        listeners.delete(id);
      },
    }),
  });
})();
)JS";
}

std::string_view subframe_link_guard_script() {
    return R"JS((() => {
  if (window === window.top) return;
  const cancel = (event) => {
    const target = event.target;
    if (target instanceof Element && target.closest("a[href], area[href]")) event.preventDefault();
  };
  window.addEventListener("click", cancel, true);
  window.addEventListener("auxclick", cancel, true);
})();
)JS";
}

}  // namespace mq
