#include "llm/active_requests.hpp"

namespace mq::llm {

ActiveRequests::TaskHold::TaskHold(ActiveRequests& registry) : registry_(registry) {
    std::lock_guard lock(registry_.mutex_);
    ++registry_.tasks_;
}

ActiveRequests::TaskHold::~TaskHold() {
    std::lock_guard lock(registry_.mutex_);
    --registry_.tasks_;
    registry_.task_ended_.notify_all();
}

void ActiveRequests::insert(const std::string& id, CancelFlag flag) {
    std::lock_guard lock(mutex_);
    if (stopping_.load()) flag->store(true, std::memory_order_relaxed);
    flags_[id] = std::move(flag);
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
