#pragma once
// Runs detached tasks. Tasks here block (clipboard polls, keystroke pauses, a streamed request
// for its whole life), so every task gets a thread of its own: nothing can starve.
#include <atomic>
#include <functional>

namespace mq {

class TaskRuntime {
public:
    void spawn(std::function<void()> task);
    // Tasks started and not yet finished.
    int running() const { return running_.load(); }

private:
    std::atomic<int> running_{0};
};

}  // namespace mq
