// A program the desktop starts for an address (a browser, a mail client) creates the user's files
// with the user's umask, not with the private one the program keeps for its own data folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/linux/gtk_desktop.hpp"
#include "platform/linux/private_umask.hpp"
#include "scratch_folder.hpp"

namespace mq::linux_backend {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opens an address of a scheme whose handler writes the umask it got, from a process that keeps its
// files private; answers what the handler wrote. Runs in a fresh process (see the test), since the
// desktop's handlers are looked up once per process and the umask is the process's.
int the_handler_gets_the_users_umask() {
    test::ScratchFolder scratch;
    const fs::path report = scratch.path / "umask";
    write_file(scratch.path / "handler", "#!/bin/sh\numask > '" + report.string() + "'\n");
    fs::permissions(scratch.path / "handler", fs::perms::owner_all);
    write_file(scratch.path / "data/applications/mq-umask-probe.desktop",
               "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + (scratch.path / "handler").string() +
                   " %u\nMimeType=x-scheme-handler/x-mq-probe;\n");
    write_file(scratch.path / "config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/x-mq-probe=mq-umask-probe.desktop\n");
    ::setenv("XDG_DATA_HOME", (scratch.path / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch.path / "config").c_str(), 1);
    ::umask(022);
    keep_created_files_private();
    GtkDesktop desktop;
    if (auto opened = desktop.open_url("x-mq-probe:hello"); !opened) {
        std::fprintf(stderr, "the address was not opened: %s\n", opened.error().c_str());
        return 1;
    }
    // The handler ends at once; the bound is only for a very busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(report).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string got = read_file(report);
    if (got == "0022\n") return 0;
    std::fprintf(stderr, "the handler got the umask \"%s\"\n", got.c_str());
    return 2;
}

TEST(OpenUrl, TheHandlerStartsWithTheUsersUmask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(the_handler_gets_the_users_umask()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mq::linux_backend
