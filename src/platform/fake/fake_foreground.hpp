#pragma once
// Scripted foreground window: records which window was raised when.
#include <chrono>
#include <cstddef>
#include <map>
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
    WindowFacts facts(NativeWindowId window) override;

    // Scripting.
    void set_facts(NativeWindowId window, WindowFacts facts);
    void set_current(std::optional<NativeWindowId> window);
    // Activations are accepted but the focus stays where it is (a window manager that refuses).
    void refuse_activations(bool refuse = true);
    // An activated window takes the focus only at the `queries`-th current() after the
    // request (a slow window manager); 0 is at once.
    void delay_activations(std::size_t queries);
    // The window goes away: activating it fails, and it leaves the front if it was there.
    void close_window(NativeWindowId window);

    // Observations.
    std::vector<Activation> activations() const;
    // The window with the focus now, without counting as a query.
    std::optional<NativeWindowId> focused() const;
    std::size_t queries() const;

private:
    mutable std::mutex mutex_;
    std::optional<NativeWindowId> current_;
    std::set<NativeWindowId> closed_;
    std::map<NativeWindowId, WindowFacts> facts_;
    bool refusing_ = false;
    std::size_t arrival_delay_ = 0;
    std::optional<NativeWindowId> arriving_;
    std::size_t queries_until_arrival_ = 0;
    std::vector<Activation> activations_;
    std::size_t queries_ = 0;
};

}  // namespace mq::fake
