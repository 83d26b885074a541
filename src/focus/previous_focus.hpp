#pragma once
// The window to give the answer back to: the one in front when the prompt window last opened.
#include <mutex>
#include <optional>

#include "platform/foreground.hpp"

namespace mq {

class PreviousFocus {
public:
    // Every opening overwrites it, with none when no window was in front.
    void set(std::optional<NativeWindowId> window) {
        std::lock_guard lock(mutex_);
        window_ = window;
    }
    std::optional<NativeWindowId> get() const {
        std::lock_guard lock(mutex_);
        return window_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<NativeWindowId> window_;
};

}  // namespace mq
