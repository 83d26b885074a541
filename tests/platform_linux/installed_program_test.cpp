// An installed copy of the program (<prefix>/bin/marrowquill beside <prefix>/share/marrowquill)
// finds its resources there, and its launch-at-login entry starts that copy. This test program
// is copied into such a prefix and started there; the copy answers as the installed program.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/gtk_desktop.hpp"
#include "platform/linux/xdg_autostart.hpp"
#include "scratch_folder.hpp"

extern char** environ;

namespace mq::linux_backend {
namespace {

namespace fs = std::filesystem;

// Set for the installed copy: the folder it writes its answers to.
constexpr const char* kAnswersVariable = "MQ_INSTALLED_ANSWERS";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the installed copy runs: its tray image and its launch-at-login entry.
TEST(InstalledProgram, AnswersAsTheInstalledCopy) {
    const char* answers = std::getenv(kAnswersVariable);
    if (answers == nullptr) GTEST_SKIP() << "runs only in the installed copy";
    auto desktop = std::make_shared<GtkDesktop>();
    auto tray = desktop->resolve_resource("icons/tray.png");
    std::ofstream(fs::path(answers) / "tray") << (tray ? tray.value().string() : "error: " + tray.error());
    XdgAutostart autostart(fs::path(answers) / "autostart.desktop", desktop, "Marrowquill");
    ASSERT_TRUE(autostart.enable().ok());
}

TEST(InstalledProgram, FindsItsResourcesAndStartsAtLoginFromItsPrefix) {
    if (std::getenv(kAnswersVariable) != nullptr) GTEST_SKIP() << "this is the installed copy";
    test::ScratchFolder scratch;
    const fs::path prefix = scratch.path / "usr";
    const fs::path program = prefix / "bin" / "marrowquill";
    const fs::path tray = prefix / "share" / "marrowquill" / "icons" / "tray.png";
    const fs::path answers = scratch.path / "answers";
    for (const auto& folder : {program.parent_path(), tray.parent_path(), answers}) fs::create_directories(folder);
    fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
    fs::copy_file(fs::path(MQ_SOURCE_DIR) / "icons" / "tray.png", tray);

    std::string file = program.string();
    std::string filter = "--gtest_filter=InstalledProgram.AnswersAsTheInstalledCopy";
    char* argv[] = {file.data(), filter.data(), nullptr};
    std::string variable = std::string(kAnswersVariable) + "=" + answers.string();
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(variable.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the installed copy failed: " << status;

    EXPECT_EQ(read_file(answers / "tray"), tray.string());
    EXPECT_NE(read_file(answers / "autostart.desktop").find("\nExec=" + program.string() + "\n"), std::string::npos)
        << read_file(answers / "autostart.desktop");
}

}  // namespace
}  // namespace mq::linux_backend
