#include "framework/services/store_write_scheduler.hpp"

#include "base/log.hpp"
#include "framework/services/json_store.hpp"

namespace mq {

StoreWriteScheduler::StoreWriteScheduler() : thread_([this] { run(); }) {}

StoreWriteScheduler::~StoreWriteScheduler() { stop_and_flush(); }

void StoreWriteScheduler::schedule(const std::shared_ptr<JsonStore>& store, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(mutex_);
        due_[store.get()] = {store, std::chrono::steady_clock::now() + delay};
    }
    wake_.notify_all();
}

void StoreWriteScheduler::cancel(const JsonStore* store) {
    std::lock_guard lock(mutex_);
    due_.erase(store);
}

void StoreWriteScheduler::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto next = due_.begin();
        for (auto it = due_.begin(); it != due_.end(); ++it) {
            if (it->second.second < next->second.second) next = it;
        }
        if (next->second.second > std::chrono::steady_clock::now()) {
            // A copy: the wait reads its deadline again on waking, when schedule() or cancel()
            // may have replaced or erased the entry.
            const auto deadline = next->second.second;
            wake_.wait_until(lock, deadline);
            continue;
        }
        std::shared_ptr<JsonStore> store = next->second.first.lock();
        due_.erase(next);
        if (!store) continue;
        lock.unlock();
        if (auto written = store->write_file(); !written) print_failure(written.error());
        lock.lock();
    }
}

void StoreWriteScheduler::stop_and_flush() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::map<const JsonStore*, std::pair<std::weak_ptr<JsonStore>, std::chrono::steady_clock::time_point>> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(due_);
    }
    for (auto& [_, entry] : left) {
        if (auto store = entry.first.lock()) {
            if (auto written = store->write_file(); !written) print_failure(written.error());
        }
    }
}

}  // namespace mq
