#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mq {

void fatal(std::string_view message) {
    std::string line = "fatal error: " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(kFatalExitCode);
}

}  // namespace mq
