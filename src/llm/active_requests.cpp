#include "llm/active_requests.hpp"

#include <cstdlib>

#include "base/log.hpp"
#include "net/transfer.hpp"

namespace mq::llm {

namespace {

void stop_requests_at_exit() {
    if (!ACTIVE_REQUESTS.stop_all(net::kQuitBound)) {
        print_failure("Failed to stop " + std::to_string(ACTIVE_REQUESTS.tasks()) +
                      " language-model requests before quitting: they were still running");
    }
}

}  // namespace

// The exit handler has to run before the HTTP library's own, which the library registers when
// it is first set up: so it is registered after that.
void stop_requests_before_exit() {
    static std::once_flag once;
    std::call_once(once, [] {
        net::init_transfers();
        if (std::atexit(stop_requests_at_exit) != 0) print_failure("Failed to register the exit work of requests");
    });
}

ActiveRequests::TaskHold::TaskHold(ActiveRequests& registry) : registry_(registry) {
    std::lock_guard lock(registry_.mutex_);
    ++registry_.tasks_;
}

ActiveRequests::TaskHold::~TaskHold() {
    std::lock_guard lock(registry_.mutex_);
    --registry_.tasks_;
    registry_.task_ended_.notify_all();
}

bool ActiveRequests::insert(const std::string& id, CancelFlag flag) {
    std::lock_guard lock(mutex_);
    if (stopping_.load()) flag->store(true, std::memory_order_relaxed);
    return flags_.try_emplace(id, std::move(flag)).second;
}

bool ActiveRequests::cancel(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = flags_.find(id);
    if (it == flags_.end()) return false;
    it->second->store(true, std::memory_order_relaxed);
    return true;
}

void ActiveRequests::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    flags_.erase(id);
}

void ActiveRequests::remove_then(const std::string& id, const std::function<void()>& then) {
    std::lock_guard lock(mutex_);
    flags_.erase(id);
    then();
}

std::size_t ActiveRequests::size() const {
    std::lock_guard lock(mutex_);
    return flags_.size();
}

int ActiveRequests::tasks() const {
    std::lock_guard lock(mutex_);
    return tasks_;
}

bool ActiveRequests::stop_all(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    stopping_.store(true);
    for (auto& [id, flag] : flags_) flag->store(true, std::memory_order_relaxed);
    return task_ended_.wait_for(lock, bound, [&] { return tasks_ == 0; });
}

}  // namespace mq::llm
