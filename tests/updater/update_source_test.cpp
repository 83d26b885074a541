#include "updater/update_source.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "updater/zip_extract.hpp"

namespace mq::updater {
namespace {

namespace fs = std::filesystem;

class UpdateSourceTest : public ::testing::Test {
protected:
    UpdateSourceTest() : folder_(std::move(PrivateFolder::create()).value()) {
        // Another user must reach what lies inside.
        fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(root() / "usr" / "bin");
        fs::create_directories(info());
        std::ofstream(program()) << "program";
    }
    const fs::path& root() const { return folder_.path(); }
    fs::path info() const { return root() / "info"; }
    fs::path program() const { return root() / "usr" / "bin" / "marrowquill"; }
    void write_list(const std::string& file, const std::string& lines) { std::ofstream(info() / file) << lines; }

private:
    PrivateFolder folder_;
};

TEST_F(UpdateSourceTest, TheFileListsOfThePackageManagerNameTheCopyUnderAnyOfItsNames) {
    // Merged /bin: the list may name the file through a link to its folder.
    fs::create_directory_symlink(root() / "usr" / "bin", root() / "bin");
    const struct {
        const char* name;
        std::string file;
        std::string lines;
        bool listed;
    } cases[] = {
        {"named as it runs", "marrowquill.list", "/.\n/usr\n" + program().string() + "\n", true},
        {"named through a linked folder", "marrowquill:amd64.list", (root() / "bin" / "marrowquill").string() + "\n", true},
        {"the same name in another folder", "other.list", (root() / "marrowquill").string() + "\n", false},
        {"a longer name", "other.list", program().string() + "-helper\n/opt/notmarrowquill\n", false},
        {"a list that is not a file list", "marrowquill.md5sums", program().string() + "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(info());
        fs::create_directories(info());
        write_list(c.file, c.lines);
        EXPECT_EQ(installed_by_dpkg(program(), info()), c.listed);
    }
    EXPECT_FALSE(installed_by_dpkg(program(), root() / "no such folder"));
}

// Whether the user can replace the copy decides; root can write anywhere, so a user without that
// right is played by "nobody" in a child process.
TEST_F(UpdateSourceTest, ACopyTheUserCannotReplaceHasItsUpdatesFromElsewhere) {
    EXPECT_EQ(updates_from_elsewhere(program(), info()), std::nullopt) << "a copy the user put in a folder they can write";

    write_list("marrowquill.list", program().string() + "\n");
    EXPECT_EQ(updates_from_elsewhere(program(), info()), std::string(kFromPackageManager));
    fs::remove(info() / "marrowquill.list");

    fs::permissions(program().parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    const std::string expected =
        "Updates for this copy come from whoever installed it: this user cannot replace " + program().string() + ".";
    if (::geteuid() != 0) {
        fs::permissions(program().parent_path(), fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(updates_from_elsewhere(program(), info()), expected);
        return;
    }
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const auto answer = updates_from_elsewhere(program(), info()).value_or("(none)");
        const bool wrote = ::write(pipe_ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(wrote ? 0 : 3);
    }
    ::close(pipe_ends[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(answer, expected);
}

}  // namespace
}  // namespace mq::updater
