#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.hpp"

namespace mq {
namespace {

TEST(Log, EachKindGoesToItsOwnStreamAsOneWholeLine) {
    struct Case {
        void (*print)(std::string_view);
        bool to_stdout;
        std::string text;
    };
    const std::string nul("a\0b", 3);
    const std::string long_line(1 << 20, 'x');
    for (const Case& c : {Case{print_progress, true, "Registered global shortcut: Alt+K"},
                          Case{print_failure, false, "Failed to watch the clipboard: gone"},
                          Case{print_progress, true, ""}, Case{print_failure, false, ""},
                          Case{print_failure, false, nul}, Case{print_progress, true, "caf\xC3\xA9 100% %s %n"},
                          Case{print_failure, false, long_line}}) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        c.print(c.text);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.to_stdout ? out : err, c.text + "\n") << c.text.substr(0, 40);
        EXPECT_EQ(c.to_stdout ? err : out, "") << c.text.substr(0, 40);
    }
}

// A process that ends without flushing its streams (a fatal error, a second instance) still has
// printed the line: standard output into a pipe is fully buffered, so only an explicit flush gets
// the line out before _Exit.
TEST(Log, AProgressLineIsOutBeforeTheProcessEndsWithoutFlushing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Standard output onto the captured standard error, fully buffered as into a pipe.
            std::fflush(stdout);
            if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) std::_Exit(2);
            std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            print_progress("progress before the end");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "progress before the end\n");
}

}  // namespace
}  // namespace mq
