// The Exec value of a desktop entry names exactly the program's file, whatever its path holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop_entry.hpp"
#include "platform/desktop_entry_reader.hpp"

namespace mq {
namespace {

TEST(DesktopEntryExec, QuotesEscapesAndReadsBackAsThePath) {
    struct Case {
        std::string path;
        std::string exec;
        bool through_env = false;  // GLib looks a path holding "%" up before it expands "%%"
    };
    const std::vector<Case> cases = {
        {"/usr/bin/marrowquill", "/usr/bin/marrowquill"},
        {"/opt/a-b_c.d+e=f,g@h:i/x", "/opt/a-b_c.d+e=f,g@h:i/x"},
        {"/opt/My Apps/x", "\"/opt/My Apps/x\""},
        {"/opt/100%/x", "/usr/bin/env /opt/100%%/x", true},
        {"/opt/%f %u/x", "/usr/bin/env \"/opt/%%f %%u/x\"", true},
        // The backslash that escapes in the quotes is itself escaped as a string value.
        {"/opt/\"q\"/x", R"("/opt/\\"q\\"/x")"},
        {"/opt/$HOME/x", R"("/opt/\\$HOME/x")"},
        {"/opt/`id`/x", R"("/opt/\\`id\\`/x")"},
        {"/opt/a\\b/x", R"("/opt/a\\\\b/x")"},
        {"/opt/a\tb/x", R"("/opt/a\tb/x")"},
        {"/opt/'s/x", "\"/opt/'s/x\""},
        {"/opt/<>~|&;*?#()/x", "\"/opt/<>~|&;*?#()/x\""},
        {"/opt/déjà vu/x", "\"/opt/déjà vu/x\""},
        {"/opt/\\s/x", R"("/opt/\\\\s/x")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto exec = desktop_entry_exec(c.path);
        ASSERT_TRUE(exec.ok()) << exec.error();
        EXPECT_EQ(exec.value(), c.exec);
        const auto expected = c.through_env ? std::vector<std::string>{"/usr/bin/env", c.path} : std::vector<std::string>{c.path};
        EXPECT_EQ(test::read_exec(exec.value()), expected);
    }
}

TEST(DesktopEntryExec, RefusesPathsNoEntryCanHold) {
    struct Case {
        std::string path;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"", "is empty"},
        {"/opt/a\nb/x", "holds a line break"},
        {"/opt/a\rb/x", "holds a control character"},
        {std::string("/opt/a\0b/x", 10), "holds a control character"},
        {"/opt/a\x1b[31m/x", "holds a control character"},
        {"/opt/a\x7f/x", "holds a control character"},
        {"/opt/\xff/x", "is not UTF-8 text"},
        {"/opt/\xc3/x", "is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto exec = desktop_entry_exec(c.path);
        ASSERT_FALSE(exec.ok()) << exec.value();
        EXPECT_NE(exec.error().find(c.why), std::string::npos) << exec.error();
    }
}

}  // namespace
}  // namespace mq
