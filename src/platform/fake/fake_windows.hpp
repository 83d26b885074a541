#pragma once
// Page windows without a display: they keep their state, record every request and every bridge
// message the native side sent to the page, and let a test play the page's side of the bridge.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_system.hpp"

namespace mq::fake {

class FakePageWindow final : public PageWindow {
public:
    FakePageWindow(WindowConfig config, std::shared_ptr<const PageHost> host);

    const std::string& label() const override { return config_.label; }
    const WindowConfig& config() const override { return config_; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> unminimize() override;
    Result<void> set_decorations(bool decorated) override;
    Result<void> toggle_maximize() override;
    Result<void> start_dragging() override;
    Result<void> center_in_pointer_work_area() override;
    Result<void> round_corners() override;
    bool is_visible() const override;
    bool is_minimized() const override;
    bool is_maximized() const override;
    bool is_focused() const override;
    bool is_decorated() const override;
    std::string title() const override { return config_.title; }
    Size inner_size() const override { return {config_.width, config_.height}; }
    Size outer_size() const override { return {config_.width, config_.height}; }
    Position inner_position() const override { return {}; }
    Position outer_position() const override { return {}; }
    double scale_factor() const override { return 1.0; }
    std::uint64_t native_handle() const override { return handle_; }
    void evaluate_script(std::string script) override;
    void load_page() override;
    void post_bridge_messages(std::string batch) override;

    // Test side.
    // Whether the page is loaded; one created not to load yet is loaded ("load_page") by
    // load_page() or show().
    bool page_loaded() const;
    std::vector<std::string> requests() const;  // "show", "hide", "set_focus", ...
    // Every message sent to the page, one JSON text each (["reply",1,true,null], ...).
    std::vector<std::string> messages() const;
    // How many messages each batch carried, in order.
    std::vector<std::size_t> batches() const;
    // Waits (bounded) until a message containing `needle` arrived; answers it, or "" on time-out.
    std::string wait_for_message(const std::string& needle, int timeout_ms = 5000) const;
    // Sends a bridge message as the page would, from the address the page shows.
    void page_sends(const std::string& message);
    // Plays the page asking its view to navigate. The host decides, as it does for a real view;
    // answers whether the view went there, and then the page shows that address.
    bool page_navigates(const NavigationRequest& request);
    // The address the page shows: our asset origin followed by the window's page until a
    // navigation takes it elsewhere.
    std::string page_uri() const;
    // Plays the window manager: a close request; answers whether the close was refused.
    bool request_close();
    void set_focused(bool focused);
    // Plays the page finishing its load.
    void page_finishes_loading();
    void set_minimized(bool minimized);
    // Makes the next requests of this kind fail with `error` ("hide", "show", ...).
    void fail_next(const std::string& request, std::string error);

private:
    Result<void> record(const std::string& request);

    WindowConfig config_;
    std::shared_ptr<const PageHost> host_;
    std::uint64_t handle_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::vector<std::string> messages_;
    std::vector<std::size_t> batches_;
    std::vector<std::pair<std::string, std::string>> failures_;
    bool visible_;
    bool minimized_ = false;
    bool maximized_ = false;
    bool focused_ = false;
    bool decorated_;
    bool page_loaded_;
    std::string page_uri_;
};

class FakeWindowSystem final : public WindowSystem {
public:
    Result<std::shared_ptr<PageWindow>> create_window(const WindowConfig& config,
                                                      std::shared_ptr<const PageHost> host) override;
    std::vector<Monitor> monitors() const override;
    Position cursor_position() const override;
    void set_default_icon(const IconPixels& icon) override;
    IconPixels default_icon() const;
    // Scripting: the monitors (primary first) and the pointer.
    void set_monitors(std::vector<Monitor> monitors);
    void set_cursor_position(Position position);

    std::shared_ptr<FakePageWindow> window(const std::string& label) const;
    std::shared_ptr<const PageHost> host() const;
    // Makes the next creation fail with `error`.
    void fail_next_creation(std::string error);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakePageWindow>> windows_;
    std::shared_ptr<const PageHost> host_;
    std::string next_failure_;
    IconPixels default_icon_;
    std::vector<Monitor> monitors_{Monitor{"fake", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0}};
    Position cursor_;
};

}  // namespace mq::fake
