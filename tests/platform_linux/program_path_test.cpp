// Where the running program is: the link the kernel keeps, the AppImage runtime's variables.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/program_path.hpp"
#include "scratch_folder.hpp"

extern char** environ;

namespace mq::linux_backend {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

TEST(ProgramPath, ChoosesTheFileThatStartsTheProgram) {
    const struct {
        std::string_view link;
        std::optional<std::string_view> appimage, appdir;
        std::string_view expected;
    } cases[] = {
        {"/opt/mq/marrowquill", std::nullopt, std::nullopt, "/opt/mq/marrowquill"},
        {"/opt/mq/marrowquill (deleted)", std::nullopt, std::nullopt, "/opt/mq/marrowquill"},
        {"/tmp/.mount_Marrow1/usr/bin/marrowquill", "/home/u/Marrowquill.AppImage", "/tmp/.mount_Marrow1",
         "/home/u/Marrowquill.AppImage"},
        {"/tmp/.mount_Marrow1/usr/bin/marrowquill", "/home/u/Marrowquill.AppImage", "/tmp/.mount_Marrow1/",
         "/home/u/Marrowquill.AppImage"},
        {"/tmp/.mount_Marrow1/usr/bin/marrowquill (deleted)", "/home/u/Marrowquill.AppImage", "/tmp/.mount_Marrow1",
         "/home/u/Marrowquill.AppImage"},
        // Variables inherited from some other AppImage that started us: not ours.
        {"/opt/mq/marrowquill", "/home/u/Other.AppImage", "/tmp/.mount_Other", "/opt/mq/marrowquill"},
        {"/tmp/.mount_Marrow12/usr/bin/marrowquill", "/home/u/Other.AppImage", "/tmp/.mount_Marrow1",
         "/tmp/.mount_Marrow12/usr/bin/marrowquill"},
        {"/tmp/.mount_Marrow1/usr/bin/marrowquill", "", "/tmp/.mount_Marrow1", "/tmp/.mount_Marrow1/usr/bin/marrowquill"},
        // Only the kernel's mark at the very end goes.
        {"/opt/mq (deleted)/marrowquill", std::nullopt, std::nullopt, "/opt/mq (deleted)/marrowquill"},
    };
    for (const auto& c : cases) EXPECT_EQ(program_path_from(c.link, c.appimage, c.appdir), c.expected) << c.link;
}

// A child process, ended and reaped however the test goes.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(ProgramPath, AProgramWhoseFileAnUpdateReplacedIsFoundAtItsPath) {
    ScratchFolder folder;
    const fs::path program = folder.path / "marrowquill";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);

    Child child;
    std::string name = program.string();
    std::string seconds = "600";
    char* argv[] = {name.data(), seconds.data(), nullptr};
    // Returns once the child runs the program (or could not).
    ASSERT_EQ(::posix_spawn(&child.pid, name.c_str(), nullptr, nullptr, argv, environ), 0);

    // What an update does: a new file renamed over the running one.
    const fs::path update = folder.path / ".marrowquill.update";
    std::ofstream(update) << "new program";
    fs::rename(update, program);

    const std::string link = fs::read_symlink("/proc/" + std::to_string(child.pid) + "/exe").string();
    EXPECT_EQ(link, program.string() + " (deleted)");
    EXPECT_EQ(program_path_from(link, std::nullopt, std::nullopt), program);
}

// Sets an environment variable for one test and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramPath, ThisProcessIsItsExecutableUnlessItsFolderIsTheAppImageMount) {
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    {
        ScopedVariable appimage("APPIMAGE", "/home/u/Marrowquill.AppImage");
        ScopedVariable appdir("APPDIR", executable.parent_path().string());
        auto inside = running_program_path();
        ASSERT_TRUE(inside.ok()) << inside.error();
        EXPECT_EQ(inside.value(), "/home/u/Marrowquill.AppImage");
    }
    {
        ScopedVariable appimage("APPIMAGE", "/home/u/Other.AppImage");
        ScopedVariable appdir("APPDIR", "/tmp/.mount_Other");
        auto outside = running_program_path();
        ASSERT_TRUE(outside.ok()) << outside.error();
        EXPECT_EQ(outside.value(), executable);
    }
}

}  // namespace
}  // namespace mq::linux_backend
