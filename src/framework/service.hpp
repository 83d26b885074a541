#pragma once
// A platform service: the commands a page reaches as "plugin:<id>|<command>".
#include <string>
#include <string_view>

#include "framework/command_invocation.hpp"
#include "base/result.hpp"

namespace mq {

class Service {
public:
    virtual ~Service() = default;
    virtual std::string_view id() const = 0;
    // Called in registration order while the application is built.
    virtual Result<void> init(const AppHandle&) { return {}; }
    // A script added to every page, in registration order.
    virtual std::string page_script() const { return {}; }
    // Answers `invocation` exactly once, now or later, from any thread. Called on the
    // event-loop thread after the access check passed.
    virtual void handle(std::string_view command, const CommandInvocation& invocation) = 0;
    // Called on the event-loop thread when the application is about to exit.
    virtual void on_exit() {}
};

}  // namespace mq
