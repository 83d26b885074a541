#include "framework/services/desktop_services.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/log.hpp"
#include "context/capabilities.hpp"
#include "framework/app.hpp"
#include "framework/command_args.hpp"

namespace mq {

namespace {

void answer(const CommandInvocation& invocation, const Result<void>& done) {
    done ? invocation.resolve_null() : invocation.reject(done.error());
}

class ProcessService final : public Service {
public:
    std::string_view id() const override { return "process"; }
    void handle(std::string_view command, const CommandInvocation& invocation) override {
        if (command == "exit") {
            const Json& args = invocation.args();
            int code = args.is_object() && args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
            invocation.resolve_null();
            return invocation.app()->exit(code);
        }
        if (command == "restart") {
            invocation.resolve_null();
            return invocation.app()->restart();
        }
        invocation.reject("Command plugin:process|" + std::string(command) + " not found");
    }
};

class OpenerService final : public Service {
public:
    explicit OpenerService(bool open_links) : open_links_(open_links) {}
    std::string_view id() const override { return "opener"; }
    std::string page_script() const override { return open_links_ ? opener_link_script() : std::string(); }

    void handle(std::string_view command, const CommandInvocation& invocation) override {
        if (command != "open_url") {
            return invocation.reject("Command plugin:opener|" + std::string(command) + " not found");
        }
        auto url = CommandArgs(invocation).string("url");
        if (!url) return invocation.reject(url.error());
        const auto& app = invocation.app();
        const auto* capabilities = app->context().capabilities;
        if (capabilities == nullptr || !capabilities->opener_allows(url.value())) {
            return invocation.reject("Not allowed to open url " + url.value());
        }
        app->spawn([invocation, url = url.value()] { answer(invocation, invocation.app()->platform().desktop->open_url(url)); });
    }

private:
    bool open_links_;
};

class OsService final : public Service {
public:
    std::string_view id() const override { return "os"; }
    void handle(std::string_view command, const CommandInvocation& invocation) override {
        if (command == "platform" || command == "os_type") return invocation.resolve(Json("linux"));
        if (command == "family") return invocation.resolve(Json("unix"));
        if (command == "exe_extension") return invocation.resolve(Json(""));
        if (command == "arch") return invocation.resolve(Json(system_info(invocation).arch));
        if (command == "version") return invocation.resolve(Json(system_info(invocation).version));
        if (command == "locale") return invocation.resolve(locale());
        invocation.reject("Command plugin:os|" + std::string(command) + " not found");
    }

private:
    static SystemInfo system_info(const CommandInvocation& invocation) {
        const auto& app = invocation.app();
        if (!app || !app->platform().desktop) return SystemInfo{"unknown", "unknown"};
        return app->platform().desktop->system_info();
    }
    // A BCP-47 tag from the environment ("en_GB.UTF-8" → "en-GB"), or null.
    static Json locale() {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value == nullptr || *value == '\0') continue;
            std::string tag(value);
            tag = tag.substr(0, tag.find_first_of(".@"));
            if (tag == "C" || tag == "POSIX") return Json();
            for (char& c : tag) {
                if (c == '_') c = '-';
            }
            return Json(tag);
        }
        return Json();
    }
};

class AutostartService final : public Service {
public:
    std::string_view id() const override { return "autostart"; }
    void handle(std::string_view command, const CommandInvocation& invocation) override {
        const std::string name(command);
        if (name != "is_enabled" && name != "enable" && name != "disable") {
            return invocation.reject("Command plugin:autostart|" + name + " not found");
        }
        invocation.app()->spawn([invocation, name] {
            auto& autostart = *invocation.app()->platform().autostart;
            if (name == "is_enabled") {
                auto enabled = autostart.is_enabled();
                return enabled ? invocation.resolve(Json(enabled.value())) : invocation.reject(enabled.error());
            }
            answer(invocation, name == "enable" ? autostart.enable() : autostart.disable());
        });
    }
};

class PermissionsService final : public Service {
public:
    std::string_view id() const override { return "macos-permissions"; }
    void handle(std::string_view command, const CommandInvocation& invocation) override {
        if (command.starts_with("check_")) return invocation.resolve(Json(true));
        if (command.starts_with("request_")) return invocation.resolve_null();
        invocation.reject("Command plugin:macos-permissions|" + std::string(command) + " not found");
    }
};

class SingleInstanceService final : public Service {
public:
    explicit SingleInstanceService(SecondInstanceHandler handler) : handler_(std::move(handler)) {}
    std::string_view id() const override { return "single-instance"; }

    Result<void> init(const AppHandle& app) override {
        auto guard = app->platform().single_instance;
        if (!guard) return {};
        std::weak_ptr<App> weak = app;
        auto first = guard->acquire(app->context().config.identifier, [weak, handler = handler_](std::vector<std::string> args, std::string cwd) {
            if (auto strong = weak.lock()) handler(strong, std::move(args), std::move(cwd));
        });
        if (!first) {
            print_failure(first.error());
            std::exit(1);
        }
        if (!first.value()) {
            std::fflush(stdout);
            std::exit(0);
        }
        return {};
    }
    void handle(std::string_view command, const CommandInvocation& invocation) override {
        invocation.reject("Command plugin:single-instance|" + std::string(command) + " not found");
    }

private:
    SecondInstanceHandler handler_;
};

}  // namespace

std::string opener_link_script() {
    // The schemes of the addresses the opener's scope allows: "https:" of "https://*".
    Json schemes = Json::array();
    for (std::string_view pattern : context::capability_table().opener_urls()) {
        if (const auto colon = pattern.find(':'); colon != std::string_view::npos) schemes.push_back(pattern.substr(0, colon + 1));
    }
    return R"JS((() => {
  const schemes = )JS" + schemes.dump() + R"JS(;
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((el) => el instanceof Element && el.tagName === "A" && el.hasAttribute("href"));
    if (!link) return;
    const url = new URL(link.href, window.location.href);
    const outside = link.target === "_blank" || event.ctrlKey || event.shiftKey;
    if (!outside || !schemes.includes(url.protocol)) return;
    event.preventDefault();
    window.__MQ_IPC__.invoke("plugin:opener|open_url", { url: url.toString() }).catch(() => {});
  });
})();)JS";
}

std::unique_ptr<Service> make_process_service() { return std::make_unique<ProcessService>(); }
std::unique_ptr<Service> make_opener_service(bool open_links) { return std::make_unique<OpenerService>(open_links); }
std::unique_ptr<Service> make_os_service() { return std::make_unique<OsService>(); }
std::unique_ptr<Service> make_autostart_service() { return std::make_unique<AutostartService>(); }
std::unique_ptr<Service> make_permissions_service() { return std::make_unique<PermissionsService>(); }
std::unique_ptr<Service> make_single_instance_service(SecondInstanceHandler on_second_instance) {
    return std::make_unique<SingleInstanceService>(std::move(on_second_instance));
}

}  // namespace mq
