#pragma once
#include "framework/command_invocation.hpp"

namespace mq {

// The command hook: matches the program's own commands by name and runs them. Answers whether it
// took the invocation; the framework answers an unknown name itself.
bool dispatch_command(CommandInvocation invocation);

}  // namespace mq
