#pragma once
#include <string>
#include <vector>

namespace mq::linux_backend {

// The running process's arguments, program name first, read from /proc/self/cmdline.
std::vector<std::string> own_command_line();

}  // namespace mq::linux_backend
