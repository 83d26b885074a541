#pragma once
// The Linux event loop, desktop and web views for a test, with the views' data in a temporary
// folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "context/app_context.hpp"
#include "framework/app.hpp"
#include "platform/linux/gtk_desktop.hpp"
#include "platform/linux/gtk_main_loop.hpp"
#include "platform/linux/webkit_windows.hpp"
#include "platform/platform.hpp"
#include "scratch_folder.hpp"

namespace mq::testing {

// The pages run as in the program: in the script engine's interpreter.
inline bool interpreter_chosen = (linux_backend::use_script_interpreter(), true);

struct RealPlatform {
    // First, so that it goes last: after the views and the test's app (declared later) have ended.
    test::ScratchFolder scratch;
    const std::filesystem::path data = scratch.path;
    std::shared_ptr<linux_backend::GtkMainLoop> loop = std::make_shared<linux_backend::GtkMainLoop>();
    Platform platform;

    // `name` begins the data folder's name ("mq-bridge" gives mq-bridge-XXXXXX).
    explicit RealPlatform(const std::string& name) : scratch(name) {
        platform.loop = loop;
        platform.desktop = std::make_shared<linux_backend::GtkDesktop>();
        platform.windows = std::make_shared<linux_backend::WebKitWindowSystem>(loop, data);
    }

    // An application of the program's own context on this platform, its services started; null,
    // with the failure recorded, when they cannot start.
    AppHandle make_app(App::Hooks hooks, std::vector<std::unique_ptr<Service>> services = {}) const {
        auto app = std::make_shared<App>(context::build_app_context(), platform, std::move(services), std::move(hooks));
        if (auto started = app->init_services(); !started) {
            ADD_FAILURE() << "the services did not start: " << started.error();
            return nullptr;
        }
        return app;
    }

    // The configuration window "main" as the program configures it, but hidden.
    static WindowConfig hidden_main(const App& app) {
        WindowConfig config = app.context().config.windows.at(0);
        config.visible = false;
        return config;
    }

    // An application as make_app gives it, with its window "main" made, hidden; the window is
    // null, with the failure recorded, when either cannot be made.
    std::pair<AppHandle, std::shared_ptr<PageWindow>> make_app_with_main(App::Hooks hooks) const {
        AppHandle app = make_app(std::move(hooks));
        if (!app) return {};
        auto created = app->create_window(hidden_main(*app));
        if (!created) {
            ADD_FAILURE() << "the window \"main\" was not made: " << created.error();
            return {app, nullptr};
        }
        return {app, created.value()};
    }

    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;
};

// The command hook of a test page: each "test_report" is handed to `on_report`, and every
// command, reports too, is answered as one the test does not serve.
inline CommandHook page_reports(std::function<void(const CommandInvocation&)> on_report) {
    return [on_report = std::move(on_report)](CommandInvocation invocation) {
        if (invocation.name() == "test_report") on_report(invocation);
        invocation.reject("not in this test");
        return true;
    };
}

}  // namespace mq::testing
