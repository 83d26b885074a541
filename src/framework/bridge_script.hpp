#pragma once
#include <string_view>

#include "base/page_bridge.hpp"

namespace mq {

// Injected at the start of every page of our scheme. It defines window.__MQ_IPC__, which the
// pages' ipc module wraps; the message forms are in framework/page_message.hpp. What it posts is
// well-formed JSON: lone UTF-16 surrogates, which no JSON reader takes, become U+FFFD.
std::string_view bridge_script();

// Injected at the start of every frame: in a sub-frame, a link's activation (click, middle
// click) is cancelled before the frame's own scripts see it, so only the top frame's links can
// lead out of the view.
std::string_view subframe_link_guard_script();

}  // namespace mq
