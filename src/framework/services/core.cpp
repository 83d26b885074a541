#include "framework/services/core.hpp"

#include <functional>
#include <map>
#include <string>

#include "framework/app.hpp"
#include "framework/command_args.hpp"

namespace mq {

namespace {

// The version of this desktop framework, which pages may ask for.
constexpr std::string_view kFrameworkVersion = "1.0.0";

class AppInfoService final : public Service {
public:
    std::string_view id() const override { return "app"; }

    void handle(std::string_view command, const CommandInvocation& invocation) override {
        const auto& app = invocation.app();
        const auto& package = app->context().package;
        if (command == "version") return invocation.resolve(Json(package.version));
        if (command == "name") return invocation.resolve(Json(package.name));
        if (command == "identifier") return invocation.resolve(Json(app->context().config.identifier));
        if (command == "framework_version") return invocation.resolve(Json(kFrameworkVersion));
        if (command == "bundle_type") return invocation.resolve_null();
        if (command == "app_hide" || command == "app_show") {
            for (const auto& window : app->windows()) {
                auto done = command == "app_hide" ? window->hide() : window->show();
                if (!done) return invocation.reject(done.error());
            }
            return invocation.resolve_null();
        }
        if (command == "register_listener" || command == "remove_listener") return invocation.resolve_null();
        invocation.reject("Command plugin:app|" + std::string(command) + " not found");
    }
};

class EventService final : public Service {
public:
    std::string_view id() const override { return "event"; }

    void handle(std::string_view command, const CommandInvocation& invocation) override {
        const Json& args = invocation.args();
        CommandArgs read(invocation);
        if (command == "listen") {
            auto event = read.string("event");
            if (!event) return invocation.reject(event.error());
            const Json handler = args.is_object() ? args.value("handler", Json()) : Json();
            return invocation.resolve(handler.is_number() ? handler : Json(0));
        }
        if (command == "unlisten") return invocation.resolve_null();
        if (command == "emit" || command == "emit_to") {
            auto event = read.string("event");
            if (!event) return invocation.reject(event.error());
            OrderedJson payload = args.is_object() && args.contains("payload") ? OrderedJson(args["payload"]) : OrderedJson();
            if (command == "emit") {
                invocation.app()->emit(event.value(), payload);
            } else {
                auto target = args.is_object() ? args.value("target", Json()) : Json();
                // A target is a label, or an object naming one.
                if (target.is_object()) target = target.value("label", Json());
                if (!target.is_string()) return invocation.reject("emit_to needs a target window label");
                invocation.app()->emit_to(target.get<std::string>(), event.value(), payload);
            }
            return invocation.resolve_null();
        }
        invocation.reject("Command plugin:event|" + std::string(command) + " not found");
    }
};

class WindowService final : public Service {
public:
    std::string_view id() const override { return "window"; }

    void handle(std::string_view command, const CommandInvocation& invocation) override {
        const Json& args = invocation.args();
        std::string label = invocation.window_label();
        if (args.is_object() && args.contains("label") && args["label"].is_string()) label = args["label"];
        auto window = invocation.app()->window(label);
        if (!window) return invocation.reject("window not found");
        const std::string name(command);
        // A close request goes through the window-event hooks like one from the window manager.
        if (name == "close") {
            auto done = invocation.app()->request_close(*window);
            return done ? invocation.resolve_null() : invocation.reject(done.error());
        }
        if (auto action = actions().find(name); action != actions().end()) {
            auto done = action->second(*window);
            return done ? invocation.resolve_null() : invocation.reject(done.error());
        }
        if (auto query = queries().find(name); query != queries().end()) {
            return invocation.resolve(query->second(*window));
        }
        invocation.reject("Command plugin:window|" + name + " not found");
    }

private:
    using Action = std::function<Result<void>(PageWindow&)>;
    using Query = std::function<Json(PageWindow&)>;

    static Json size_json(Size size) { return Json{{"width", size.width}, {"height", size.height}}; }
    static Json position_json(Position position) { return Json{{"x", position.x}, {"y", position.y}}; }

    static const std::map<std::string, Action>& actions() {
        static const std::map<std::string, Action> table{
            {"hide", [](PageWindow& w) { return w.hide(); }},
            {"start_dragging", [](PageWindow& w) { return w.start_dragging(); }},
            {"internal_toggle_maximize", [](PageWindow& w) { return w.toggle_maximize(); }},
        };
        return table;
    }

    static const std::map<std::string, Query>& queries() {
        static const std::map<std::string, Query> table{
            {"is_visible", [](PageWindow& w) { return Json(w.is_visible()); }},
            {"is_minimized", [](PageWindow& w) { return Json(w.is_minimized()); }},
            {"is_maximized", [](PageWindow& w) { return Json(w.is_maximized()); }},
            {"is_focused", [](PageWindow& w) { return Json(w.is_focused()); }},
            {"is_decorated", [](PageWindow& w) { return Json(w.is_decorated()); }},
            {"is_resizable", [](PageWindow& w) { return Json(w.config().resizable); }},
            {"is_always_on_top", [](PageWindow& w) { return Json(w.config().always_on_top); }},
            {"is_enabled", [](PageWindow&) { return Json(true); }},
            {"is_fullscreen", [](PageWindow&) { return Json(false); }},
            {"is_closable", [](PageWindow& w) { return Json(w.config().closable); }},
            {"is_maximizable", [](PageWindow& w) { return Json(w.config().maximizable); }},
            {"is_minimizable", [](PageWindow& w) { return Json(w.config().minimizable); }},
            {"title", [](PageWindow& w) { return Json(w.title()); }},
            {"inner_size", [](PageWindow& w) { return size_json(w.inner_size()); }},
            {"outer_size", [](PageWindow& w) { return size_json(w.outer_size()); }},
            {"inner_position", [](PageWindow& w) { return position_json(w.inner_position()); }},
            {"outer_position", [](PageWindow& w) { return position_json(w.outer_position()); }},
            {"scale_factor", [](PageWindow& w) { return Json(w.scale_factor()); }},
            {"theme", [](PageWindow&) { return Json(); }},
        };
        return table;
    }
};

}  // namespace

std::unique_ptr<Service> make_app_info_service() { return std::make_unique<AppInfoService>(); }
std::unique_ptr<Service> make_event_service() { return std::make_unique<EventService>(); }
std::unique_ptr<Service> make_window_service() { return std::make_unique<WindowService>(); }

}  // namespace mq
