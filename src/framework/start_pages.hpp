#pragma once
// The page loads of the start. A window shown at start waits for its page, so that it never shows
// an empty frame. Hidden windows made meanwhile load their pages only once every shown page has
// loaded, so that the shared web process starts the shown pages first. Whoever needs the start's
// pages (an opening of a window) can wait until each of them has loaded once.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/page_window.hpp"
#include "base/result.hpp"
#include "base/window_config.hpp"

namespace mq {

class StartPageLoads {
public:
    using Labels = std::set<std::string, std::less<>>;

    // Once, before the first window is made: the windows to show once their pages have loaded.
    // With none, there is nothing to wait for and no page is held back.
    void begin(Labels shown);
    using Build = std::function<Result<std::shared_ptr<PageWindow>>(const WindowConfig& config)>;
    // Makes a window through `build`. A hidden window that is not one of the shown ones, made
    // while a shown page still loads, is built without its page, which loads once they have.
    Result<std::shared_ptr<PageWindow>> make_window(const WindowConfig& config, const Build& build);
    // The page of `window` fired its load event: a window waiting to be shown is shown, the held
    // pages load once the last shown page has, and the waiters are told once every page of the
    // start has loaded. Later loads of the same pages change nothing.
    void page_loaded(PageWindow& window);

    // Whether every page of the start has loaded once (true before begin() and when none loads).
    bool loaded() const;
    // Waits at most `bound` for loaded().
    bool wait_loaded(std::chrono::milliseconds bound) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable loaded_changed_;
    // Windows shown at start whose pages have not loaded yet.
    Labels to_show_;
    // Windows built without their pages, until the last of to_show_ has loaded.
    std::vector<std::shared_ptr<PageWindow>> held_;
    // The windows of both kinds whose first page load has not ended yet.
    Labels first_loads_;
};

}  // namespace mq
