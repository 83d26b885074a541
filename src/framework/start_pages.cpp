#include "framework/start_pages.hpp"

#include <utility>

#include "base/log.hpp"

namespace mq {

void StartPageLoads::begin(Labels shown) {
    std::lock_guard lock(mutex_);
    first_loads_ = shown;
    to_show_ = std::move(shown);
}

Result<std::shared_ptr<PageWindow>> StartPageLoads::make_window(const WindowConfig& config, const Build& build) {
    bool hold = false;
    {
        std::lock_guard lock(mutex_);
        hold = !config.visible && !to_show_.empty() && !to_show_.contains(config.label);
    }
    if (!hold) return build(config);
    WindowConfig later = config;
    later.load_page = false;
    auto window = build(later);
    if (window) {
        std::lock_guard lock(mutex_);
        held_.push_back(window.value());
        first_loads_.insert(config.label);
    }
    return window;
}

void StartPageLoads::page_loaded(PageWindow& window) {
    // The lock is never held while a window is asked for something: its answer may be another load.
    bool show = false;
    std::vector<std::shared_ptr<PageWindow>> released;
    {
        std::lock_guard lock(mutex_);
        show = to_show_.erase(window.label()) > 0;
        if (show && to_show_.empty()) released = std::exchange(held_, {});
    }
    if (show) {
        if (auto shown = window.show(); !shown) {
            print_failure("Failed to show window " + window.label() + ": " + shown.error());
        }
    }
    for (const auto& held : released) held->load_page();
    bool all_loaded = false;
    {
        std::lock_guard lock(mutex_);
        all_loaded = first_loads_.erase(window.label()) > 0 && first_loads_.empty();
    }
    // After the show and the held loads, so that a waiter finds the shown window shown.
    if (all_loaded) loaded_changed_.notify_all();
}

bool StartPageLoads::loaded() const {
    std::lock_guard lock(mutex_);
    return first_loads_.empty();
}

bool StartPageLoads::wait_loaded(std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return loaded_changed_.wait_for(lock, bound, [this] { return first_loads_.empty(); });
}

}  // namespace mq
