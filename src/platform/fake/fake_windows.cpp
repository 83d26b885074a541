#include "platform/fake/fake_windows.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>

#include "base/page_bridge.hpp"

namespace mq::fake {

namespace {
std::atomic<std::uint64_t> next_handle{0x1000};
}

FakePageWindow::FakePageWindow(WindowConfig config, std::shared_ptr<const PageHost> host)
    : config_(std::move(config)),
      host_(std::move(host)),
      handle_(next_handle.fetch_add(1)),
      visible_(config_.visible),
      decorated_(config_.decorations),
      page_loaded_(config_.load_page),
      page_uri_(std::string(kAssetOrigin) + "/" + config_.url) {}

Result<void> FakePageWindow::record(const std::string& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->first == request) {
            auto error = it->second;
            failures_.erase(it);
            return fail(error);
        }
    }
    return {};
}

void FakePageWindow::load_page() {
    if (page_loaded()) return;
    (void)record("load_page");
    std::lock_guard lock(mutex_);
    page_loaded_ = true;
    page_uri_ = std::string(kAssetOrigin) + "/" + config_.url;
}

Result<void> FakePageWindow::show() {
    load_page();
    auto done = record("show");
    if (done) {
        std::lock_guard lock(mutex_);
        visible_ = true;
    }
    return done;
}

bool FakePageWindow::page_loaded() const {
    std::lock_guard lock(mutex_);
    return page_loaded_;
}

Result<void> FakePageWindow::hide() {
    auto done = record("hide");
    if (done) {
        std::lock_guard lock(mutex_);
        visible_ = false;
        focused_ = false;
    }
    return done;
}

Result<void> FakePageWindow::set_focus() {
    auto done = record("set_focus");
    if (done) {
        std::lock_guard lock(mutex_);
        if (visible_ && !minimized_) focused_ = true;
    }
    return done;
}

Result<void> FakePageWindow::unminimize() {
    auto done = record("unminimize");
    if (done) {
        std::lock_guard lock(mutex_);
        minimized_ = false;
    }
    return done;
}

Result<void> FakePageWindow::set_decorations(bool decorated) {
    auto done = record(decorated ? "set_decorations:true" : "set_decorations:false");
    if (done) {
        std::lock_guard lock(mutex_);
        decorated_ = decorated;
    }
    return done;
}

Result<void> FakePageWindow::toggle_maximize() {
    auto done = record("toggle_maximize");
    if (done) {
        std::lock_guard lock(mutex_);
        maximized_ = !maximized_;
    }
    return done;
}

Result<void> FakePageWindow::start_dragging() { return record("start_dragging"); }
Result<void> FakePageWindow::center_in_pointer_work_area() { return record("center_in_pointer_work_area"); }
Result<void> FakePageWindow::round_corners() { return record("round_corners"); }

bool FakePageWindow::is_visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}
bool FakePageWindow::is_minimized() const {
    std::lock_guard lock(mutex_);
    return minimized_;
}
bool FakePageWindow::is_maximized() const {
    std::lock_guard lock(mutex_);
    return maximized_;
}
bool FakePageWindow::is_focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}
bool FakePageWindow::is_decorated() const {
    std::lock_guard lock(mutex_);
    return decorated_;
}

// No page runs here; a test plays the page through page_sends() and messages().
void FakePageWindow::evaluate_script(std::string) {}

void FakePageWindow::post_bridge_messages(std::string batch) {
    // The native side writes the batch; members keep their order so that tests can look for text.
    const auto messages = nlohmann::ordered_json::parse(batch);
    std::lock_guard lock(mutex_);
    batches_.push_back(messages.size());
    for (const auto& message : messages) messages_.push_back(message.dump());
    changed_.notify_all();
}

std::vector<std::string> FakePageWindow::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakePageWindow::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::size_t> FakePageWindow::batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}

std::string FakePageWindow::wait_for_message(const std::string& needle, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    std::string found;
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        for (const auto& message : messages_) {
            if (message.find(needle) != std::string::npos) {
                found = message;
                return true;
            }
        }
        return false;
    });
    return found;
}

void FakePageWindow::page_sends(const std::string& message) {
    if (host_ && host_->on_message) host_->on_message(config_.label, page_uri(), message);
}

bool FakePageWindow::page_navigates(const NavigationRequest& request) {
    // As in a real view, a host that says nothing lets the page go nowhere.
    if (!host_ || !host_->allow_navigation || !host_->allow_navigation(request)) return false;
    // A new window is asked of the window system; this view keeps its page.
    if (request.new_window) return true;
    std::lock_guard lock(mutex_);
    page_uri_ = std::string(request.uri);
    return true;
}

std::string FakePageWindow::page_uri() const {
    std::lock_guard lock(mutex_);
    return page_uri_;
}

bool FakePageWindow::request_close() {
    bool refused = false;
    WindowEvent event{WindowEvent::Kind::CloseRequested, false, [&refused] { refused = true; }};
    if (host_ && host_->on_event) host_->on_event(*this, event);
    return refused;
}

void FakePageWindow::set_focused(bool focused) {
    {
        std::lock_guard lock(mutex_);
        focused_ = focused;
    }
    WindowEvent event{WindowEvent::Kind::FocusChanged, focused, {}};
    if (host_ && host_->on_event) host_->on_event(*this, event);
}

void FakePageWindow::page_finishes_loading() {
    WindowEvent event{WindowEvent::Kind::PageLoaded, false, {}};
    if (host_ && host_->on_event) host_->on_event(*this, event);
}

void FakePageWindow::set_minimized(bool minimized) {
    std::lock_guard lock(mutex_);
    minimized_ = minimized;
    if (minimized) focused_ = false;
}

void FakePageWindow::fail_next(const std::string& request, std::string error) {
    std::lock_guard lock(mutex_);
    failures_.emplace_back(request, std::move(error));
}

Result<std::shared_ptr<PageWindow>> FakeWindowSystem::create_window(const WindowConfig& config,
                                                                    std::shared_ptr<const PageHost> host) {
    std::lock_guard lock(mutex_);
    if (!next_failure_.empty()) {
        auto error = std::move(next_failure_);
        next_failure_.clear();
        return fail(error);
    }
    host_ = host;
    auto window = std::make_shared<FakePageWindow>(config, std::move(host));
    windows_.push_back(window);
    return std::shared_ptr<PageWindow>(window);
}

std::shared_ptr<FakePageWindow> FakeWindowSystem::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    for (const auto& window : windows_) {
        if (window->label() == label) return window;
    }
    return nullptr;
}

std::shared_ptr<const PageHost> FakeWindowSystem::host() const {
    std::lock_guard lock(mutex_);
    return host_;
}

std::vector<Monitor> FakeWindowSystem::monitors() const {
    std::lock_guard lock(mutex_);
    return monitors_;
}

Position FakeWindowSystem::cursor_position() const {
    std::lock_guard lock(mutex_);
    return cursor_;
}

void FakeWindowSystem::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

void FakeWindowSystem::set_cursor_position(Position position) {
    std::lock_guard lock(mutex_);
    cursor_ = position;
}

void FakeWindowSystem::fail_next_creation(std::string error) {
    std::lock_guard lock(mutex_);
    next_failure_ = std::move(error);
}

void FakeWindowSystem::set_default_icon(const IconPixels& icon) {
    std::lock_guard lock(mutex_);
    default_icon_ = icon;
}

IconPixels FakeWindowSystem::default_icon() const {
    std::lock_guard lock(mutex_);
    return default_icon_;
}

}  // namespace mq::fake
