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
        if (answer_monitor_query(command, invocation)) return;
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

    static Json monitor_json(const Monitor& monitor) {
        return Json{{"name", monitor.name},
                    {"position", position_json(monitor.position)},
                    {"size", size_json(monitor.size)},
                    {"workArea", {{"position", position_json(monitor.work_position)}, {"size", size_json(monitor.work_size)}}},
                    {"scaleFactor", monitor.scale_factor}};
    }

    static Json monitor_at(const std::vector<Monitor>& monitors, Position point) {
        for (const auto& monitor : monitors) {
            if (point.x >= monitor.position.x && point.x < monitor.position.x + monitor.size.width &&
                point.y >= monitor.position.y && point.y < monitor.position.y + monitor.size.height) {
                return monitor_json(monitor);
            }
        }
        return Json();
    }

    // The display queries: monitors and the pointer. Answers whether `command` was one.
    static bool answer_monitor_query(std::string_view command, const CommandInvocation& invocation) {
        const auto& windows = *invocation.app()->platform().windows;
        if (command == "available_monitors") {
            Json all = Json::array();
            for (const auto& monitor : windows.monitors()) all.push_back(monitor_json(monitor));
            invocation.resolve(all);
        } else if (command == "primary_monitor") {
            auto monitors = windows.monitors();
            invocation.resolve(monitors.empty() ? Json() : monitor_json(monitors.front()));
        } else if (command == "cursor_position") {
            invocation.resolve(position_json(windows.cursor_position()));
        } else if (command == "monitor_from_point") {
            const Json& args = invocation.args();
            if (!args.is_object() || !args.value("x", Json()).is_number() || !args.value("y", Json()).is_number()) {
                invocation.reject("monitor_from_point needs the numbers x and y");
            } else {
                Position point{static_cast<int>(args["x"].get<double>()), static_cast<int>(args["y"].get<double>())};
                invocation.resolve(monitor_at(windows.monitors(), point));
            }
        } else if (command == "current_monitor") {
            auto window = invocation.app()->window(invocation.window_label());
            if (!window) {
                invocation.resolve_null();
            } else {
                auto position = window->outer_position();
                auto size = window->outer_size();
                invocation.resolve(monitor_at(windows.monitors(), {position.x + size.width / 2, position.y + size.height / 2}));
            }
        } else {
            return false;
        }
        return true;
    }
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
