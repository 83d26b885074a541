#pragma once

namespace mq {

// The whole of the program's start: services, hooks, context, event loop. Never returns.
[[noreturn]] void run_app();

}  // namespace mq
