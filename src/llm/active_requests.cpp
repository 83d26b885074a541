#include "llm/active_requests.hpp"

namespace mq::llm {

void ActiveRequests::insert(const std::string& id, CancelFlag flag) {
    std::lock_guard lock(mutex_);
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

}  // namespace mq::llm
