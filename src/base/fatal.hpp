#pragma once
#include <string_view>

namespace mq {
// Reports a broken invariant on stderr and ends the process with exit code 101.
[[noreturn]] void fatal(std::string_view message);
inline constexpr int kFatalExitCode = 101;
}  // namespace mq
