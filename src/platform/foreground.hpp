#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace mq {

using NativeWindowId = std::uint64_t;

// What the window system says of a window.
struct WindowFacts {
    std::string instance;    // the two names of its class (WM_CLASS): "xterm", "XTerm"
    std::string class_name;
    bool ours = false;       // a window of this program
    bool operator==(const WindowFacts&) const = default;
};

// The window that has the keyboard focus, across all programs.
class ForegroundWindows {
public:
    virtual ~ForegroundWindows() = default;
    // None when no window is in front.
    virtual std::optional<NativeWindowId> current() = 0;
    // Asks for `window` to come to the front with the focus. Fails when the window has gone
    // or the request cannot be made; the window system may still refuse a request it accepted.
    virtual Result<void> activate(NativeWindowId window) = 0;
    // Empty names (and not ours) for a window that has gone.
    virtual WindowFacts facts(NativeWindowId window) = 0;
};

}  // namespace mq
