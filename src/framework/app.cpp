#include "framework/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/fatal.hpp"
#include "base/log.hpp"
#include "framework/bridge_script.hpp"
#include "framework/navigation.hpp"
#include "framework/page_message.hpp"
#include "framework/page_protocol.hpp"
#include "framework/services/core.hpp"

namespace mq {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string error_json(std::string_view error) {
    return Json(std::string(error)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

App::App(context::AppContext context, Platform platform, std::vector<std::unique_ptr<Service>> services, Hooks hooks)
    : context_(std::move(context)), platform_(std::move(platform)), hooks_(std::move(hooks)) {
    // The framework's own services come first; they need no initialisation.
    services_.push_back(make_app_info_service());
    services_.push_back(make_event_service());
    services_.push_back(make_window_service());
    for (auto& service : services) services_.push_back(std::move(service));
}

Result<void> App::init_services() {
    auto self = shared_from_this();
    for (auto& service : services_) {
        auto started = service->init(self);
        if (!started) return fail("failed to initialise the " + std::string(service->id()) + " service: " + started.error());
    }
    return {};
}

void App::start() {
    // All shown windows are known before the first is made, so that hidden ones wait for each.
    StartPageLoads::Labels shown;
    for (const auto& config : context_.config.windows) {
        if (config.visible) shown.insert(config.label);
    }
    start_pages_.begin(std::move(shown));
    for (const auto& config : context_.config.windows) {
        WindowConfig hidden_until_loaded = config;
        hidden_until_loaded.visible = false;
        auto created = create_window(hidden_until_loaded);
        if (!created) fatal("failed to create window " + config.label + ": " + created.error());
    }
    if (hooks_.setup) {
        auto setup = hooks_.setup(shared_from_this());
        if (!setup) fatal("Failed to setup app: error encountered during setup hook: " + setup.error());
    }
}

bool App::wait_for_start_pages(std::chrono::milliseconds bound) {
    // The event loop loads them: waiting there would wait for nothing.
    if (loop().is_main_thread()) return start_pages_.loaded();
    return start_pages_.wait_loaded(bound);
}

void App::run() {
    auto self = shared_from_this();
    loop().post([self] { self->start(); });
    int code = loop().run();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

std::shared_ptr<const PageHost> App::page_host() {
    if (host_) return host_;
    auto host = std::make_shared<PageHost>();
    host->init_script = std::string(bridge_script());
    // The navigation policy cannot tell which frame a link click came from; sub-frames never get
    // to click one.
    host->frame_script = std::string(subframe_link_guard_script());
    for (const auto& service : services_) {
        auto script = service->page_script();
        if (!script.empty()) host->init_script.append("\n").append(script);
    }
    const context::AssetTable* assets = context_.assets;
    host->serve = [assets](std::string_view path) -> std::optional<ServedAsset> {
        if (assets == nullptr) return std::nullopt;
        return serve_page_asset(*assets, path);
    };
    std::weak_ptr<App> weak = weak_from_this();
    host->on_message = [weak](const std::string& label, std::string_view page_uri, const std::string& message) {
        // Only our own pages may reach the native side.
        if (!is_our_page(page_uri)) return;
        if (auto app = weak.lock()) app->handle_page_message(label, message);
    };
    host->on_event = [weak](PageWindow& window, WindowEvent& event) {
        if (auto app = weak.lock()) app->window_event(window, event);
    };
    host->allow_navigation = [weak](const NavigationRequest& request) {
        const NavigationVerdict verdict = decide_navigation(request);
        if (verdict == NavigationVerdict::OpenExternally) {
            if (auto app = weak.lock()) app->open_externally(std::string(request.uri));
        }
        return verdict == NavigationVerdict::Load;
    };
    host_ = std::move(host);
    return host_;
}

void App::open_externally(const std::string& url) {
    if (context_.capabilities == nullptr || !platform_.desktop) return;
    if (!context_.capabilities->opener_allows(url)) return;
    if (auto opened = platform_.desktop->open_url(url); !opened) {
        print_failure("Failed to open url: " + opened.error());
    }
}

Result<std::shared_ptr<PageWindow>> App::create_window(const WindowConfig& config) {
    auto host = loop().run_sync([this] {
        // Once, before the first window: the windows set no icon of their own.
        if (!host_) {
            constexpr int side = context::kDefaultWindowIconSide;
            platform_.windows->set_default_icon(IconPixels{side, side, context_.default_window_icon});
        }
        return page_host();
    });
    auto created = loop().run_sync([&]() -> Result<std::shared_ptr<PageWindow>> {
        return start_pages_.make_window(config, [&](const WindowConfig& built) {
            return platform_.windows->create_window(built, host);
        });
    });
    if (!created) return created;
    std::lock_guard lock(windows_mutex_);
    windows_[config.label] = created.value();
    return created;
}

std::shared_ptr<PageWindow> App::window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<PageWindow>> App::windows() const {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::shared_ptr<PageWindow>> all;
    for (const auto& [label, window] : windows_) all.push_back(window);
    return all;
}

Result<void> App::request_close(PageWindow& window) {
    return loop().run_sync([&]() -> Result<void> {
        bool refused = false;
        WindowEvent event{WindowEvent::Kind::CloseRequested, false, [&refused] { refused = true; }};
        window_event(window, event);
        return refused ? Result<void>{} : window.hide();
    });
}

void App::window_event(PageWindow& window, WindowEvent& event) {
    auto self = shared_from_this();
    if (event.kind == WindowEvent::Kind::PageLoaded) start_pages_.page_loaded(window);
    for (const auto& hook : hooks_.window_events) hook(self, window, event);
    // The hooks have settled the window first (the program hides its windows), so a page that
    // hangs cannot keep its window open.
    if (event.kind == WindowEvent::Kind::CloseRequested) deliver_event(window, kCloseRequestedEvent, nullptr);
    if (event.kind == WindowEvent::Kind::ColorSchemeChanged) deliver_event(window, kColorSchemeChangedEvent, nullptr);
}

void App::deliver_event(PageWindow& window, std::string_view event, const OrderedJson& payload) {
    outbox(window.label())->push(event_message(event, payload.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)));
}

std::shared_ptr<PageOutbox> App::outbox(const std::string& label) {
    std::lock_guard lock(outboxes_mutex_);
    auto& outbox = outboxes_[label];
    if (!outbox) {
        std::weak_ptr<App> weak = weak_from_this();
        outbox = std::make_shared<PageOutbox>(platform_.loop, [weak, label](std::string batch) {
            auto app = weak.lock();
            if (!app) return;
            if (auto window = app->window(label)) window->post_bridge_messages(std::move(batch));
        });
    }
    return outbox;
}

void App::emit(std::string_view event, const OrderedJson& payload) {
    for (const auto& window : windows()) deliver_event(*window, event, payload);
}

void App::emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) {
    if (auto target = window(label)) deliver_event(*target, event, payload);
}

Service* App::service(std::string_view id) const {
    for (const auto& service : services_) {
        if (service->id() == id) return service.get();
    }
    return nullptr;
}

void App::exit(int code) {
    auto self = shared_from_this();
    loop().post([self, code] {
        for (const auto& service : self->services_) service->on_exit();
        self->loop().quit(code);
    });
}

void App::restart() {
    auto self = shared_from_this();
    loop().post([self] {
        for (const auto& service : self->services_) service->on_exit();
        if (self->platform_.single_instance) self->platform_.single_instance->release();
        if (auto spawned = self->platform_.desktop->spawn_self(); !spawned) {
            print_failure("Failed to restart: " + spawned.error());
        }
        self->loop().quit(0);
    });
}

void App::handle_page_message(const std::string& label, const std::string& text) {
    auto outbox = this->outbox(label);
    auto message = read_page_message(text);
    if (!message) {
        // Answered when the call can still be named; the page's promise would wait for ever.
        if (auto id = leading_call_id(text)) {
            outbox->push(reply_message(*id, false, error_json("Invalid command message: " + message.error())));
        } else {
            print_failure("Failed to read page message from window " + label + ": " + message.error());
        }
        return;
    }
    ReplySink reply = [outbox, call_id = message.value().id](bool ok, std::string json) {
        outbox->push(reply_message(call_id, ok, json));
    };
    auto channels = std::make_shared<const ChannelSink>([outbox](std::uint32_t channel_id, std::string json) {
        outbox->push(channel_message(channel_id, json));
    });
    route(CommandInvocation(std::move(message.value().cmd), std::move(message.value().payload), label, shared_from_this(),
                            std::move(reply), std::move(channels)));
}

void App::route(CommandInvocation invocation) {
    const std::string name = invocation.name();
    if (!name.starts_with(kPluginPrefix)) {
        // The hook takes the invocation over; a copy shares its one-shot reply for the not-found answer.
        CommandInvocation kept = invocation;
        if (!hooks_.command || !hooks_.command(std::move(invocation))) kept.reject("Command " + name + " not found");
        return;
    }
    if (context_.capabilities == nullptr) {
        invocation.reject("Command " + name + " not allowed by ACL");
        return;
    }
    if (auto refused = context_.capabilities->check(name, invocation.window_label())) {
        invocation.reject(*refused);
        return;
    }
    std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    Service* target = bar == std::string_view::npos ? nullptr : service(rest.substr(0, bar));
    if (target == nullptr) {
        invocation.reject("Command " + name + " not found");
        return;
    }
    target->handle(rest.substr(bar + 1), invocation);
}

AppBuilder& AppBuilder::service(std::unique_ptr<Service> service) {
    services_.push_back(std::move(service));
    return *this;
}

AppBuilder& AppBuilder::command_hook(CommandHook hook) {
    hooks_.command = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::setup_hook(SetupHook hook) {
    hooks_.setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::window_event_hook(WindowEventHook hook) {
    hooks_.window_events.push_back(std::move(hook));
    return *this;
}

Result<AppHandle> AppBuilder::build(context::AppContext context, Platform platform) {
    auto app = std::make_shared<App>(std::move(context), std::move(platform), std::move(services_), std::move(hooks_));
    if (auto started = app->init_services(); !started) return Error{started.error()};
    return app;
}

}  // namespace mq
