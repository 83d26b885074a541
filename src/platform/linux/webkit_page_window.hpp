#pragma once
// One page window: a GtkWindow holding one WebKitWebView. Its methods may be called from any
// thread; the widgets are touched on the event loop only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <type_traits>

#include "base/log.hpp"
#include "base/main_loop.hpp"
#include "platform/linux/heap_return.hpp"
#include "platform/window_system.hpp"

namespace mq::linux_backend {

class WebKitPageWindow final : public PageWindow, public std::enable_shared_from_this<WebKitPageWindow> {
public:
    WebKitPageWindow(std::shared_ptr<MainLoop> loop, WindowConfig config, std::shared_ptr<const PageHost> host,
                     std::shared_ptr<HeapReturn> heap);
    ~WebKitPageWindow() override;

    // Builds the window and its view. With `related`, the view shares that view's web process.
    void build(WebKitWebContext* context, WebKitWebView* related, bool accelerate);
    WebKitWebView* view() const { return view_; }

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
    std::string title() const override;
    Size inner_size() const override;
    Size outer_size() const override;
    Position inner_position() const override;
    Position outer_position() const override;
    double scale_factor() const override;
    std::uint64_t native_handle() const override;

    void evaluate_script(std::string script) override;
    void load_page() override;
    void post_bridge_messages(std::string batch) override;

private:
    std::string page_url() const;
    // Asks for the page once: at the window's creation, or for a window built to load later, at
    // its first show() or load_page().
    void start_page();

    // The one way onto the event loop. `change` runs `action` (void or Result<void>) there: at
    // once on the loop, else posted without waiting, a failure printed. `change_now` waits for
    // it; `read` waits for a value.
    template <class F>
    Result<void> change(F&& action) {
        if (loop_->is_main_thread()) return done(action);
        loop_->post([self = shared_from_this(), action = std::forward<F>(action)]() mutable {
            if (auto changed = done(action); !changed) {
                print_failure("Failed to change window " + self->label() + ": " + changed.error());
            }
        });
        return {};
    }
    template <class F>
    Result<void> change_now(F&& action) {
        return loop_->run_sync([&action] { return done(action); });
    }
    template <class F>
    auto read(F&& value) const -> std::invoke_result_t<F&> {
        return loop_->run_sync(std::forward<F>(value));
    }
    template <class F>
    static Result<void> done(F& action) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            action();
            return {};
        } else {
            return action();
        }
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
    static void on_color_scheme(GtkSettings*, GParamSpec*, gpointer data);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static void on_page_loaded(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data);

    std::shared_ptr<MainLoop> loop_;
    WindowConfig config_;
    std::shared_ptr<const PageHost> host_;
    std::shared_ptr<HeapReturn> heap_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool minimized_ = false;
    bool page_draws_edge_ = false;
    bool page_started_ = false;
};

}  // namespace mq::linux_backend
