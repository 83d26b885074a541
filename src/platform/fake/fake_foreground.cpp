#include "platform/fake/fake_foreground.hpp"

#include <string>

namespace mq::fake {

std::optional<NativeWindowId> FakeForeground::current() {
    std::lock_guard lock(mutex_);
    ++queries_;
    if (arriving_ && --queries_until_arrival_ == 0) {
        current_ = arriving_;
        arriving_.reset();
    }
    return current_;
}

Result<void> FakeForeground::activate(NativeWindowId window) {
    std::lock_guard lock(mutex_);
    const bool gone = closed_.contains(window);
    activations_.push_back({window, !gone, std::chrono::steady_clock::now()});
    if (gone) return fail("Window " + std::to_string(window) + " no longer exists");
    if (refusing_) return {};
    if (arrival_delay_ > 0) {
        arriving_ = window;
        queries_until_arrival_ = arrival_delay_;
        return {};
    }
    current_ = window;
    return {};
}

WindowFacts FakeForeground::facts(NativeWindowId window) {
    std::lock_guard lock(mutex_);
    if (closed_.contains(window)) return {};
    const auto it = facts_.find(window);
    return it == facts_.end() ? WindowFacts{} : it->second;
}

void FakeForeground::set_facts(NativeWindowId window, WindowFacts facts) {
    std::lock_guard lock(mutex_);
    facts_[window] = std::move(facts);
}

void FakeForeground::set_current(std::optional<NativeWindowId> window) {
    std::lock_guard lock(mutex_);
    current_ = window;
}

void FakeForeground::refuse_activations(bool refuse) {
    std::lock_guard lock(mutex_);
    refusing_ = refuse;
}

void FakeForeground::delay_activations(std::size_t queries) {
    std::lock_guard lock(mutex_);
    arrival_delay_ = queries;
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

std::optional<NativeWindowId> FakeForeground::focused() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::size_t FakeForeground::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

}  // namespace mq::fake
