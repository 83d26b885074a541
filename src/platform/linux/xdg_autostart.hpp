#pragma once
// Launch at login through an XDG autostart entry.
#include <filesystem>
#include <string>

#include "platform/autostart.hpp"

namespace mq::linux_backend {

class XdgAutostart final : public LaunchAtLogin {
public:
    // `entry` is the autostart file; `program` the executable it starts.
    XdgAutostart(std::filesystem::path entry, std::filesystem::path program, std::string name)
        : entry_(std::move(entry)), program_(std::move(program)), name_(std::move(name)) {}

    // ~/.config/autostart/<file_name>.desktop for the running executable.
    static XdgAutostart for_current_user(const std::string& file_name, const std::string& name);

    Result<bool> is_enabled() override;
    Result<void> enable() override;
    Result<void> disable() override;

private:
    std::filesystem::path entry_;
    std::filesystem::path program_;
    std::string name_;
};

}  // namespace mq::linux_backend
