#include "platform/linux/xdg_autostart.hpp"

#include <glib.h>

#include <fstream>
#include <system_error>

#include "platform/desktop_entry.hpp"

namespace mq::linux_backend {

XdgAutostart XdgAutostart::for_current_user(const std::string& file_name, std::shared_ptr<const Desktop> desktop,
                                            const std::string& name) {
    auto entry = std::filesystem::path(g_get_user_config_dir()) / "autostart" / (file_name + ".desktop");
    return XdgAutostart(entry, std::move(desktop), name);
}

Result<bool> XdgAutostart::is_enabled() {
    std::error_code ec;
    return std::filesystem::exists(entry_, ec);
}

Result<void> XdgAutostart::enable() {
    // A program that cannot be found is an error, not an entry that starts nothing.
    auto program = desktop_->program_path();
    if (!program) return Error{program.error()};
    auto exec = desktop_entry_exec(program.value().string());
    if (!exec) return fail("cannot start the program at login: " + exec.error());
    std::error_code ec;
    std::filesystem::create_directories(entry_.parent_path(), ec);
    if (ec) return fail("cannot create " + entry_.parent_path().string() + ": " + ec.message());
    auto temporary = entry_;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[Desktop Entry]\nType=Application\nName=" << name_ << "\nExec=" << exec.value()
            << "\nX-GNOME-Autostart-enabled=true\n";
        if (!out) return fail("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, entry_, ec);
    if (ec) return fail("cannot write " + entry_.string() + ": " + ec.message());
    return {};
}

Result<void> XdgAutostart::disable() {
    std::error_code ec;
    std::filesystem::remove(entry_, ec);
    if (ec) return fail("cannot remove " + entry_.string() + ": " + ec.message());
    return {};
}

}  // namespace mq::linux_backend
