#pragma once
// The running requests, streamed and plain, each with the cancel flag its task reads, and the
// tasks themselves, so that quitting can stop them before the process goes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mq::llm {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class ActiveRequests {
public:
    // Counts one request's task from before it is started until it has let go of everything.
    class TaskHold {
    public:
        explicit TaskHold(ActiveRequests& registry);
        TaskHold(const TaskHold&) = delete;
        TaskHold& operator=(const TaskHold&) = delete;
        ~TaskHold();

    private:
        ActiveRequests& registry_;
    };

    // False when `id` is taken: the request running under it keeps it.
    bool insert(const std::string& id, CancelFlag flag);
    // Sets the request's flag; false when no such request is running.
    bool cancel(const std::string& id);
    void remove(const std::string& id);
    // Removes the entry and runs `then` while the registry is still locked, so that nobody
    // sees the entry after `then` has started.
    void remove_then(const std::string& id, const std::function<void()>& then);
    std::size_t size() const;
    // Request tasks started and not yet ended.
    int tasks() const;

    // Cancels every request, also those still waiting for the answer head, and keeps cancelling
    // the ones that start later; waits up to `bound` for every task to end. False when some
    // task was still running at the bound.
    bool stop_all(std::chrono::milliseconds bound);
    bool stopping() const { return stopping_.load(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable task_ended_;
    std::unordered_map<std::string, CancelFlag> flags_;
    int tasks_ = 0;
    std::atomic<bool> stopping_{false};
};

// Never destroyed: a task that outlived the wait at exit must still find it.
inline ActiveRequests& ACTIVE_REQUESTS = *new ActiveRequests;

// Makes quitting stop every request, and wait for them, before the HTTP library goes; called
// before a request is first registered.
void stop_requests_before_exit();

}  // namespace mq::llm
