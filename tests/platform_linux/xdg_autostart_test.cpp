// The launch-at-login entry starts the file the desktop names as the program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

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

TEST(XdgAutostart, TheEntryStartsTheDesktopsProgramQuoted) {
    test::ScratchFolder folder;
    // Characters the Exec key gives a meaning to, in the folder above the program.
    const fs::path root = folder.path / "My \"Apps\" $HOME `x` \\";
    auto desktop = std::make_shared<fake::FakeDesktop>(root);
    const fs::path entry = folder.path / "config" / "autostart" / "marrow-quill.desktop";
    XdgAutostart autostart(entry, desktop, "Marrowquill");

    ASSERT_TRUE(autostart.enable().ok());
    auto enabled = autostart.is_enabled();
    ASSERT_TRUE(enabled.ok() && enabled.value());
    const std::string quoted_root = folder.path.string() + R"(/My \"Apps\" \$HOME \`x\` \\)";
    EXPECT_EQ(read_file(entry), "[Desktop Entry]\nType=Application\nName=Marrowquill\nExec=\"" + quoted_root +
                                    "/bin/marrowquill\"\nX-GNOME-Autostart-enabled=true\n");

    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_FALSE(fs::exists(entry));
    enabled = autostart.is_enabled();
    ASSERT_TRUE(enabled.ok());
    EXPECT_FALSE(enabled.value());
}

}  // namespace
}  // namespace mq::linux_backend
