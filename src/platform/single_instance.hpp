#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace mq {

// Keeps one copy of the program per session, and at most one on one data folder.
class SingleInstance {
public:
    using SecondStart = std::function<void(std::vector<std::string> args, std::string cwd)>;
    virtual ~SingleInstance() = default;
    // Answers true for the first copy, which holds its data folder from now on. Answers false
    // when another copy runs and was handed the arguments and working folder: the caller ends
    // with exit code 0. Fails, with a "Failed to " text, when another copy holds the data folder
    // but could not be handed them (no session bus, say): the caller says so and ends.
    virtual Result<bool> acquire(const std::string& app_id, SecondStart on_second_start) = 0;
    // Gives up the name and the data folder, so that a restarted copy becomes the first one.
    virtual void release() = 0;
};

}  // namespace mq
