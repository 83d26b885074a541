#pragma once
// The Linux event loop, desktop and web views for a test, with the views' data in a temporary
// folder of this process.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/linux/gtk_desktop.hpp"
#include "platform/linux/gtk_main_loop.hpp"
#include "platform/linux/webkit_windows.hpp"
#include "platform/platform.hpp"

namespace mq::testing {

// The pages run as in the program: in the script engine's interpreter.
inline bool interpreter_chosen = (linux_backend::use_script_interpreter(), true);

struct RealPlatform {
    std::shared_ptr<linux_backend::GtkMainLoop> loop = std::make_shared<linux_backend::GtkMainLoop>();
    Platform platform;
    std::filesystem::path data;  // removed with this, after the test's app (declared later) has ended

    // `name` names the data folder ("mq-bridge" gives mq-bridge-<pid>).
    explicit RealPlatform(const std::string& name)
        : data(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        platform.loop = loop;
        platform.desktop = std::make_shared<linux_backend::GtkDesktop>();
        platform.windows = std::make_shared<linux_backend::WebKitWindowSystem>(loop, data);
    }

    ~RealPlatform() {
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
    }
    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;
};

}  // namespace mq::testing
