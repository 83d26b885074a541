#pragma once

namespace mq {

// Awaited right before every simulated copy and paste. X11 lets every client synthesise input,
// so there is no permission to ask for: the step returns at once and never fails.
inline void await_input_permission() {}

}  // namespace mq
