#pragma once
// Scripted foreground window: records which window was raised when.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/foreground.hpp"

namespace mq::fake {

struct Activation {
    NativeWindowId window = 0;
    bool ok = false;  // false: the window had gone
    std::chrono::steady_clock::time_point at;
};

class FakeForeground final : public ForegroundWindows {
public:
    std::optional<NativeWindowId> current() override;
    Result<void> activate(NativeWindowId window) override;

    // Scripting.
    void set_current(std::optional<NativeWindowId> window);
    // The window goes away: activating it fails, and it leaves the front if it was there.
    void close_window(NativeWindowId window);

    // Observations.
    std::vector<Activation> activations() const;
    std::size_t queries() const;

private:
    mutable std::mutex mutex_;
    std::optional<NativeWindowId> current_;
    std::set<NativeWindowId> closed_;
    std::vector<Activation> activations_;
    std::size_t queries_ = 0;
};

}  // namespace mq::fake
