#pragma once
// The running streamed requests, each with the cancel flag its task reads.
#include <atomic>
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
    void insert(const std::string& id, CancelFlag flag);
    // Sets the request's flag; false when no such request is running.
    bool cancel(const std::string& id);
    void remove(const std::string& id);
    // Removes the entry and runs `then` while the registry is still locked, so that nobody
    // sees the entry after `then` has started.
    void remove_then(const std::string& id, const std::function<void()>& then);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, CancelFlag> flags_;
};

inline ActiveRequests ACTIVE_REQUESTS;

}  // namespace mq::llm
