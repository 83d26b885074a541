#pragma once
#include <string_view>

namespace mq {

// Name of the web view's script-message handler that carries page → native messages.
inline constexpr std::string_view kBridgeHandlerName = "mq";

// Injected at the start of every page of our scheme. It defines window.__MQ_IPC__, which the
// pages' ipc module wraps. Page → native: one JSON text per call,
// {"id":N,"cmd":"...","args":{...}} or {"id":N,"cmd":"...","bytes":[...]}.
// Native → page: __MQ_IPC__.reply(id, ok, value), .channel(id, message), .event(name, payload).
std::string_view bridge_script();

}  // namespace mq
