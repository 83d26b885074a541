#pragma once
#include <functional>
#include <string>
#include <vector>

namespace mq {

// Keeps one copy of the program per session.
class SingleInstance {
public:
    using SecondStart = std::function<void(std::vector<std::string> args, std::string cwd)>;
    virtual ~SingleInstance() = default;
    // Answers false when another copy runs: the arguments and working folder were handed to
    // it, and the caller ends with exit code 0.
    virtual bool acquire(const std::string& app_id, SecondStart on_second_start) = 0;
    // Gives up the name, so that a restarted copy becomes the first one.
    virtual void release() = 0;
};

}  // namespace mq
