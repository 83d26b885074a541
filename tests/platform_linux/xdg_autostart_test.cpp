// The launch-at-login entry starts the file the desktop names as the program.
#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_desktop.hpp"
#include "platform/linux/xdg_autostart.hpp"
#include "scratch_folder.hpp"

namespace mq::linux_backend {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stand-in programs end at once; the bound is only for a machine that is very busy.
bool wait_for_file(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The program and its arguments as GLib's launcher reads them from the entry: the string value,
// then "%%" as "%", then the shell-like split.
std::vector<std::string> glib_command(const fs::path& entry) {
    GKeyFile* file = g_key_file_new();
    std::vector<std::string> argv;
    if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        std::string command = exec != nullptr ? exec : "";
        for (auto at = command.find("%%"); at != std::string::npos; at = command.find("%%", at + 1)) command.erase(at, 1);
        gchar** parsed = nullptr;
        if (exec != nullptr && g_shell_parse_argv(command.c_str(), nullptr, &parsed, nullptr)) {
            for (gchar** arg = parsed; *arg != nullptr; ++arg) argv.emplace_back(*arg);
            g_strfreev(parsed);
        }
        g_free(exec);
    }
    g_key_file_free(file);
    return argv;
}

TEST(XdgAutostart, TheEntryStartsTheDesktopsProgramQuoted) {
    test::ScratchFolder folder;
    // Characters the Exec key or the string value give a meaning to, above the program.
    const fs::path root = folder.path / "My \"Apps\" $HOME `x` \\ 100%\tz";
    auto desktop = std::make_shared<fake::FakeDesktop>(root);
    const fs::path entry = folder.path / "config" / "autostart" / "marrow-quill.desktop";
    XdgAutostart autostart(entry, desktop, "Marrowquill");

    ASSERT_TRUE(autostart.enable().ok());
    auto enabled = autostart.is_enabled();
    ASSERT_TRUE(enabled.ok() && enabled.value());
    const std::string quoted_root = folder.path.string() + R"(/My \\"Apps\\" \\$HOME \\`x\\` \\\\ 100%%\tz)";
    EXPECT_EQ(read_file(entry), "[Desktop Entry]\nType=Application\nName=Marrowquill\nExec=/usr/bin/env \"" +
                                    quoted_root + "/bin/marrowquill\"\nX-GNOME-Autostart-enabled=true\n");
    // GLib finds the program it starts ("%" in the path makes that env).
    EXPECT_EQ(glib_command(entry), (std::vector<std::string>{"/usr/bin/env", (root / "bin" / "marrowquill").string()}));

    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_FALSE(fs::exists(entry));
    enabled = autostart.is_enabled();
    ASSERT_TRUE(enabled.ok());
    EXPECT_FALSE(enabled.value());
}

// GLib's launcher (what gtk-launch and the session's autostart use) finds and starts the very
// file, whatever character the path holds: a stand-in program writes where it was started from.
TEST(XdgAutostart, GLibStartsTheProgramWhateverItsPathHolds) {
    test::ScratchFolder folder;
    const fs::path marker = folder.path / "started";
    for (const std::string odd : {"%", "\"", "$", "`", "\t", "\\", " ", "'", "#", ";", "é", "%%u \\\"$`"}) {
        SCOPED_TRACE(odd);
        const fs::path root = folder.path / ("p" + odd + "q");
        const fs::path program = root / "bin" / "marrowquill";
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << marker.string() << ".tmp' && mv '"
                               << marker.string() << ".tmp' '" << marker.string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        fs::remove(marker);
        const fs::path entry = folder.path / "autostart" / "marrow-quill.desktop";
        XdgAutostart autostart(entry, std::make_shared<fake::FakeDesktop>(root), "Marrowquill");
        ASSERT_TRUE(autostart.enable().ok());

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
        ASSERT_NE(info, nullptr) << "GLib refuses the entry:\n" << read_file(entry);
        GError* error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        g_object_unref(info);
        ASSERT_TRUE(launched) << (error != nullptr ? error->message : "") << "\n" << read_file(entry);
        ASSERT_TRUE(wait_for_file(marker)) << "the program did not start:\n" << read_file(entry);
        EXPECT_EQ(read_file(marker), program.string());
    }
}

// A path no entry can hold is refused with the reason, and no entry is left behind.
TEST(XdgAutostart, APathNoEntryCanHoldIsRefused) {
    test::ScratchFolder folder;
    auto desktop = std::make_shared<fake::FakeDesktop>(folder.path / "two\nlines");
    const fs::path entry = folder.path / "config" / "autostart" / "marrow-quill.desktop";
    XdgAutostart autostart(entry, desktop, "Marrowquill");
    auto enabled = autostart.enable();
    ASSERT_FALSE(enabled.ok());
    EXPECT_NE(enabled.error().find("holds a line break"), std::string::npos) << enabled.error();
    EXPECT_FALSE(fs::exists(entry.parent_path()) && !fs::is_empty(entry.parent_path()));
}

}  // namespace
}  // namespace mq::linux_backend
