#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.hpp"

namespace mq {

void fatal(std::string_view message) {
    print_failure("fatal error: " + std::string(message));
    std::fflush(stdout);
    std::_Exit(kFatalExitCode);
}

}  // namespace mq
