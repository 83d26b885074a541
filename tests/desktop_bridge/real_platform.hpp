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

struct RealPlatform {
    std::shared_ptr<linux_backend::GtkMainLoop> loop = std::make_shared<linux_backend::GtkMainLoop>();
    Platform platform;
    std::filesystem::path data;  // the test removes it once its app has ended

    // `name` names the data folder ("mq-bridge" gives mq-bridge-<pid>).
    explicit RealPlatform(const std::string& name)
        : data(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        platform.loop = loop;
        platform.desktop = std::make_shared<linux_backend::GtkDesktop>();
        platform.windows = std::make_shared<linux_backend::WebKitWindowSystem>(loop, data);
    }
};

}  // namespace mq::testing
