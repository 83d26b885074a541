// A program the desktop starts for an address (a browser, a mail client) creates the user's files
// with the user's umask, not with the private one the program keeps for its own data folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// In a process of its own, since the desktop's handlers are looked up once per process and the
// umask is the process's: opens an address of a scheme whose handler writes the umask it got.
std::string umask_the_handler_gets(const fs::path& scratch) {
    const fs::path report = scratch / "umask";
    write_file(scratch / "handler", "#!/bin/sh\numask > '" + report.string() + "'\n");
    fs::permissions(scratch / "handler", fs::perms::owner_all);
    write_file(scratch / "data/applications/mq-umask-probe.desktop",
               "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + (scratch / "handler").string() +
                   " %u\nMimeType=x-scheme-handler/x-mq-probe;\n");
    write_file(scratch / "config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/x-mq-probe=mq-umask-probe.desktop\n");
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        ::umask(022);
        keep_created_files_private();
        GtkDesktop desktop;
        ::_exit(desktop.open_url("x-mq-probe:hello") ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the address was not opened";
    }
    // The handler ends at once; the bound is only for a very busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(report).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read_file(report);
}

TEST(OpenUrl, TheHandlerStartsWithTheUsersUmask) {
    test::ScratchFolder scratch;
    EXPECT_EQ(umask_the_handler_gets(scratch.path), "0022\n");
}

}  // namespace
}  // namespace mq::linux_backend
