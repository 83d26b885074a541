#pragma once
// Launch at login through an XDG autostart entry.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/autostart.hpp"
#include "platform/desktop.hpp"

namespace mq::linux_backend {

class XdgAutostart final : public LaunchAtLogin {
public:
    // `entry` is the autostart file; it starts the desktop's program_path().
    XdgAutostart(std::filesystem::path entry, std::shared_ptr<const Desktop> desktop, std::string name)
        : entry_(std::move(entry)), desktop_(std::move(desktop)), name_(std::move(name)) {}

    // ~/.config/autostart/<file_name>.desktop.
    static XdgAutostart for_current_user(const std::string& file_name, std::shared_ptr<const Desktop> desktop,
                                         const std::string& name);

    Result<bool> is_enabled() override;
    Result<void> enable() override;
    Result<void> disable() override;

private:
    std::filesystem::path entry_;
    std::shared_ptr<const Desktop> desktop_;
    std::string name_;
};

}  // namespace mq::linux_backend
