#include "framework/app.hpp"

#include <cstdio>
#include <cstdlib>

#include "framework/bridge_script.hpp"
#include "framework/fatal.hpp"
#include "framework/page_protocol.hpp"
#include "framework/services/core.hpp"

namespace mq {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string script_call(std::string_view function, std::string_view arguments) {
    std::string script = "window.__MQ_IPC__ && window.__MQ_IPC__.";
    script.append(function).append("(").append(arguments).append(");");
    return script;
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
    for (const auto& config : context_.config.windows) {
        // A window shown at start waits for its page, so that it never shows an empty frame.
        WindowConfig hidden_until_loaded = config;
        if (config.visible) {
            hidden_until_loaded.visible = false;
            shown_once_loaded_.insert(config.label);
        }
        auto created = create_window(hidden_until_loaded);
        if (!created) fatal("failed to create window " + config.label + ": " + created.error());
    }
    if (hooks_.setup) {
        auto setup = hooks_.setup(shared_from_this());
        if (!setup) fatal("Failed to setup app: error encountered during setup hook: " + setup.error());
    }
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
    host->on_message = [weak](const std::string& label, const std::string& message) {
        if (auto app = weak.lock()) app->handle_page_message(label, message);
    };
    host->on_event = [weak](PageWindow& window, WindowEvent& event) {
        if (auto app = weak.lock()) app->window_event(window, event);
    };
    host->on_external_navigation = [weak](const std::string& url) {
        auto app = weak.lock();
        if (!app || app->context_.capabilities == nullptr || !app->platform_.desktop) return;
        if (!app->context_.capabilities->opener_allows(url)) return;
        if (auto opened = app->platform_.desktop->open_url(url); !opened) {
            std::fprintf(stderr, "Failed to open url: %s\n", opened.error().c_str());
        }
    };
    host_ = std::move(host);
    return host_;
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
    auto created = loop().run_sync([&] { return platform_.windows->create_window(config, host); });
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
    if (event.kind == WindowEvent::Kind::PageLoaded && shown_once_loaded_.erase(window.label()) > 0) {
        if (auto shown = window.show(); !shown) {
            std::fprintf(stderr, "Failed to show window %s: %s\n", window.label().c_str(), shown.error().c_str());
        }
    }
    for (const auto& hook : hooks_.window_events) hook(self, window, event);
    // The hooks have settled the window first (the program hides its windows), so a page that
    // hangs cannot keep its window open.
    if (event.kind == WindowEvent::Kind::CloseRequested) deliver_event(window, kCloseRequestedEvent, nullptr);
}

void App::deliver_event(PageWindow& window, std::string_view event, const OrderedJson& payload) {
    window.evaluate_script(script_call("event", Json(std::string(event)).dump() + "," + payload.dump()));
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
            std::fprintf(stderr, "Failed to restart: %s\n", spawned.error().c_str());
        }
        self->loop().quit(0);
    });
}

void App::handle_page_message(const std::string& label, const std::string& message) {
    Json parsed = Json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_number_unsigned() ||
        !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        std::fprintf(stderr, "Failed to read page message from window %s: malformed\n", label.c_str());
        return;
    }
    const auto call_id = parsed["id"].get<std::uint64_t>();
    CommandInvocation::Payload payload;
    if (auto bytes = parsed.find("bytes"); bytes != parsed.end()) {
        payload.bytes = true;
        payload.args = std::move(*bytes);
    } else if (auto args = parsed.find("args"); args != parsed.end()) {
        payload.args = std::move(*args);
    }

    std::weak_ptr<App> weak = weak_from_this();
    ReplySink reply = [weak, label, call_id](bool ok, std::string json) {
        auto app = weak.lock();
        if (!app) return;
        if (auto window = app->window(label)) {
            window->evaluate_script(
                script_call("reply", std::to_string(call_id) + "," + (ok ? "true" : "false") + "," + json));
        }
    };
    auto channels = std::make_shared<const ChannelSink>([weak, label](std::uint32_t channel_id, std::string json) {
        auto app = weak.lock();
        if (!app) return;
        if (auto window = app->window(label)) {
            window->evaluate_script(script_call("channel", std::to_string(channel_id) + "," + json));
        }
    });
    route(CommandInvocation(parsed["cmd"].get<std::string>(), std::move(payload), label, shared_from_this(),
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
