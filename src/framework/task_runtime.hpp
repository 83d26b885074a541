#pragma once
// Runs detached tasks. Tasks here block (clipboard polls, keystroke pauses, a streamed request
// for its whole life), so every task gets a thread of its own: nothing can starve.
#include <atomic>
#include <functional>
#include <memory>

namespace mq {

class TaskRuntime {
public:
    void spawn(std::function<void()> task);
    // Tasks started and not yet finished.
    int running() const { return running_->load(); }

private:
    // Shared with the tasks' threads: a task can hold the last reference to the runtime's owner,
    // so the count it lowers on ending must outlive the runtime.
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace mq
