#pragma once
// The application object: managed states by type, windows by label, services, events to pages,
// tasks, and the event loop it runs on.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "context/app_context.hpp"
#include "framework/command_invocation.hpp"
#include "framework/json.hpp"
#include "framework/page_outbox.hpp"
#include "base/page_window.hpp"
#include "base/result.hpp"
#include "framework/service.hpp"
#include "framework/start_pages.hpp"
#include "framework/task_runtime.hpp"
#include "base/window_config.hpp"
#include "platform/platform.hpp"

namespace mq {

using CommandHook = std::function<bool(CommandInvocation invocation)>;  // answers whether it took it
using SetupHook = std::function<Result<void>(const AppHandle& app)>;
using WindowEventHook = std::function<void(const AppHandle& app, PageWindow& window, WindowEvent& event)>;

// The event a window's page hears after the window-event hooks have had a close request of it.
inline constexpr std::string_view kCloseRequestedEvent = "mq://close-requested";
// The event a window's page hears when the desktop's colour scheme changed. The view of a hidden
// window reports the new scheme to its page's media queries but fires their change events only
// once it is shown, after its first frame.
inline constexpr std::string_view kColorSchemeChangedEvent = "mq://color-scheme-changed";

class App : public std::enable_shared_from_this<App> {
public:
    struct Hooks {
        CommandHook command;
        SetupHook setup;
        std::vector<WindowEventHook> window_events;
    };

    App(context::AppContext context, Platform platform, std::vector<std::unique_ptr<Service>> services, Hooks hooks);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Initialises the services in registration order.
    Result<void> init_services();
    // Creates the configured windows, runs the setup hook and the event loop; never returns.
    [[noreturn]] void run();
    // What run() does first, on the event loop: the configured windows, then the setup hook. A
    // window configured as visible is shown once its page has loaded.
    void start();
    // Waits until the pages of the windows made at start (those shown at start and the hidden
    // ones that load after them) have loaded, at most `bound`, and answers whether they have. On
    // the event loop, which loads them, it answers at once.
    bool wait_for_start_pages(std::chrono::milliseconds bound);

    // Managed states, one per type. Handing over a type already present keeps the old one.
    template <class T>
    void manage(std::shared_ptr<T> state) {
        std::lock_guard lock(states_mutex_);
        states_.try_emplace(std::type_index(typeid(T)), std::move(state));
    }
    template <class T>
    std::shared_ptr<T> state() const {
        std::lock_guard lock(states_mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    // Builds a page window on the event loop (waiting for it) and registers it by label.
    Result<std::shared_ptr<PageWindow>> create_window(const WindowConfig& config);
    std::shared_ptr<PageWindow> window(std::string_view label) const;
    std::vector<std::shared_ptr<PageWindow>> windows() const;

    // A close request as if the window manager sent it: the window-event hooks may refuse it;
    // a close that is not refused hides the window (page windows are never destroyed). Either
    // way the window's page is told.
    Result<void> request_close(PageWindow& window);

    // Events to pages: to every window, or to the one labelled `label`.
    void emit(std::string_view event, const OrderedJson& payload);
    void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload);

    void spawn(std::function<void()> task) { tasks_.spawn(std::move(task)); }
    TaskRuntime& tasks() { return tasks_; }

    MainLoop& loop() const { return *platform_.loop; }
    const Platform& platform() const { return platform_; }
    const context::AppContext& context() const { return context_; }

    Service* service(std::string_view id) const;
    template <class S>
    S* service_as(std::string_view id) const {
        return dynamic_cast<S*>(service(id));
    }

    // Ends the event loop; the process exits with `code` after the services' exit work.
    void exit(int code);
    // Starts a new copy of the program and ends this one; the single-instance name is released
    // first so that the new copy becomes the first one.
    void restart();

    // Entry for the bridge: one message from the page of window `label`.
    void handle_page_message(const std::string& label, const std::string& text);
    // Routes an invocation: access check and service for "plugin:" names, else the command hook.
    void route(CommandInvocation invocation);

private:
    std::shared_ptr<const PageHost> page_host();
    // A link the user clicked away from our pages: to the opener, when its scope takes the address.
    void open_externally(const std::string& url);
    void deliver_event(PageWindow& window, std::string_view event, const OrderedJson& payload);
    // Runs the window-event hooks; a close request then goes on to the window's page.
    void window_event(PageWindow& window, WindowEvent& event);
    // The queue of native → page messages of window `label`; answers, channel messages and
    // events share it, so they reach the page in the order they were sent.
    std::shared_ptr<PageOutbox> outbox(const std::string& label);

    context::AppContext context_;
    Platform platform_;
    std::vector<std::unique_ptr<Service>> services_;
    Hooks hooks_;
    TaskRuntime tasks_;

    mutable std::mutex states_mutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;

    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<PageWindow>, std::less<>> windows_;

    std::mutex outboxes_mutex_;
    std::map<std::string, std::shared_ptr<PageOutbox>, std::less<>> outboxes_;

    std::shared_ptr<const PageHost> host_;
    StartPageLoads start_pages_;
};

// The builder `run_app` fills: ordered services and the three hooks.
class AppBuilder {
public:
    AppBuilder& service(std::unique_ptr<Service> service);
    AppBuilder& command_hook(CommandHook hook);
    AppBuilder& setup_hook(SetupHook hook);
    AppBuilder& window_event_hook(WindowEventHook hook);
    // Builds the application and initialises its services in registration order.
    Result<AppHandle> build(context::AppContext context, Platform platform);

private:
    std::vector<std::unique_ptr<Service>> services_;
    App::Hooks hooks_;
};

}  // namespace mq
