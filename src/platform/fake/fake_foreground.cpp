#include "platform/fake/fake_foreground.hpp"

#include <string>

namespace mq::fake {

std::optional<NativeWindowId> FakeForeground::current() {
    std::lock_guard lock(mutex_);
    ++queries_;
    return current_;
}

Result<void> FakeForeground::activate(NativeWindowId window) {
    std::lock_guard lock(mutex_);
    const bool gone = closed_.contains(window);
    activations_.push_back({window, !gone, std::chrono::steady_clock::now()});
    if (gone) return fail("Window " + std::to_string(window) + " no longer exists");
    current_ = window;
    return {};
}

void FakeForeground::set_current(std::optional<NativeWindowId> window) {
    std::lock_guard lock(mutex_);
    current_ = window;
}

void FakeForeground::close_window(NativeWindowId window) {
    std::lock_guard lock(mutex_);
    closed_.insert(window);
    if (current_ == window) current_.reset();
}

std::vector<Activation> FakeForeground::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

std::size_t FakeForeground::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

}  // namespace mq::fake
