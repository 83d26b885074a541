#pragma once
// The debounced writes of the stores: each store's next write is due a delay after its latest
// change, and a later change moves it. The writes run on a thread of their own, one at a time, so
// a slow disk never holds up a reader; a failed write is said on standard error (the store has
// already gone back to what its file holds). A store that is gone by its time is skipped.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace mq {

class JsonStore;

class StoreWriteScheduler {
public:
    StoreWriteScheduler();
    ~StoreWriteScheduler();
    StoreWriteScheduler(const StoreWriteScheduler&) = delete;
    StoreWriteScheduler& operator=(const StoreWriteScheduler&) = delete;

    // Moves the store's write to `delay` from now.
    void schedule(const std::shared_ptr<JsonStore>& store, std::chrono::milliseconds delay);
    void cancel(const JsonStore* store);
    // Stops the thread and writes every store whose write is still due.
    void stop_and_flush();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<const JsonStore*, std::pair<std::weak_ptr<JsonStore>, std::chrono::steady_clock::time_point>> due_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace mq
