#pragma once
#include "framework/app.hpp"

namespace mq {

// The one-time setup when the event loop starts: states, stored shortcuts, the notification-area
// icon with its menu, and the hidden prompt window.
Result<void> setup_app(const AppHandle& app);

}  // namespace mq
