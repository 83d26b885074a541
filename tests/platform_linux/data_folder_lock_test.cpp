// One copy of the program per data folder: the lock holds across processes, is given up for a
// restarted copy, and the folder it makes is private to the user whatever the umask.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/data_folder_lock.hpp"
#include "scratch_folder.hpp"

extern char** environ;

namespace mq::linux_backend {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// The umask a user might have, for one test.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

// Another copy, in a process of its own, holding the folder until it is let go.
class OtherCopy {
public:
    explicit OtherCopy(const fs::path& folder) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            auto lock = DataFolderLock::take(folder);
            const char held = lock ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            char ignored;
            (void)!::read(release_[0], &ignored, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char held = 'n';
        holds_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~OtherCopy() { let_go(); }
    bool holds() const { return holds_; }
    void let_go() {
        if (pid_ <= 0) return;
        ::close(release_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool holds_ = false;
};

TEST(DataFolderLock, ASecondCopyIsRefusedUntilTheFirstEnds) {
    test::ScratchFolder scratch;
    const fs::path folder = scratch.path / "com.tenbrooke.marrow-quill";
    OtherCopy first(folder);
    ASSERT_TRUE(first.holds());

    auto second = DataFolderLock::take(folder);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().rfind("Failed to ", 0), 0u) << second.error();
    EXPECT_NE(second.error().find("\"" + folder.string() + "\""), std::string::npos) << second.error();

    first.let_go();
    EXPECT_TRUE(DataFolderLock::take(folder).ok()) << "the folder is free once the first copy ended";
}

// A restart starts the new copy before the old one has ended: the old one gives the folder up
// first, and the program it starts must not inherit the lock.
// The restart's steps, in a process that holds nothing else (0 when the new copy took the folder):
// an earlier case's launches through GLib can leave a process holding what this one opens.
int a_restart_takes_the_folder() {
    test::ScratchFolder scratch;
    const fs::path folder = scratch.path / "data";
    auto lock = DataFolderLock::take(folder);
    if (!lock) {
        std::fprintf(stderr, "%s\n", lock.error().c_str());
        return 1;
    }
    int input[2];
    if (::pipe(input) != 0) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    pid_t child = -1;
    char cat[] = "cat";
    char* argv[] = {cat, nullptr};
    const int spawned = posix_spawnp(&child, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (spawned != 0) return 3;

    lock.value().release();
    auto restarted = DataFolderLock::take(folder);
    if (!restarted) std::fprintf(stderr, "%s\n", restarted.error().c_str());

    ::close(input[1]);  // cat ends at the end of its input
    int status = 0;
    ::waitpid(child, &status, 0);
    return restarted ? 0 : 4;
}

TEST(DataFolderLock, AProgramStartedByTheHolderDoesNotHoldIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(a_restart_takes_the_folder()), ::testing::ExitedWithCode(0), "");
}

TEST(DataFolderLock, TheFolderIsPrivateWhateverTheUmask) {
    test::ScratchFolder scratch;
    Umask usual(022);
    const fs::path above = scratch.path / "share";
    const fs::path folder = above / "com.tenbrooke.marrow-quill";
    {
        auto lock = DataFolderLock::take(folder);
        ASSERT_TRUE(lock.ok()) << lock.error();
        EXPECT_EQ(mode_of(above), 0700u);
        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_EQ(mode_of(folder / DataFolderLock::kFileName), 0600u);
    }
    // What an earlier version left readable by others is made private; a link and what it leads
    // to outside are not the folder's to change.
    fs::permissions(folder, fs::perms(0755));
    fs::create_directories(folder / "webview" / "cache");
    fs::permissions(folder / "webview", fs::perms(0755));
    std::ofstream(folder / "prompts.json") << "{}";
    std::ofstream(folder / "webview" / "cache" / "entry") << "x";
    fs::permissions(folder / "prompts.json", fs::perms(0644));
    const fs::path outside = scratch.path / "outside";
    std::ofstream(outside) << "x";
    fs::permissions(outside, fs::perms(0644));
    fs::create_symlink(outside, folder / "link");
    auto lock = DataFolderLock::take(folder);
    ASSERT_TRUE(lock.ok()) << lock.error();
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "webview"), 0700u);
    EXPECT_EQ(mode_of(folder / "webview" / "cache"), 0700u);
    EXPECT_EQ(mode_of(folder / "prompts.json"), 0600u);
    EXPECT_EQ(mode_of(folder / "webview" / "cache" / "entry"), 0600u);
    EXPECT_EQ(mode_of(outside), 0644u);
}

}  // namespace
}  // namespace mq::linux_backend
