#pragma once
#include <cstdint>
#include <optional>

#include "base/result.hpp"

namespace mq {

using NativeWindowId = std::uint64_t;

// The window that has the keyboard focus, across all programs.
class ForegroundWindows {
public:
    virtual ~ForegroundWindows() = default;
    // None when no window is in front.
    virtual std::optional<NativeWindowId> current() = 0;
    // Asks for `window` to come to the front with the focus. Fails when the window has gone
    // or the request cannot be made; the window system may still refuse a request it accepted.
    virtual Result<void> activate(NativeWindowId window) = 0;
};

}  // namespace mq
