#include "platform/fake/fake_main_loop.hpp"

#include <future>

namespace mq::fake {

FakeMainLoop::FakeMainLoop() : thread_([this] { loop(); }) {}

FakeMainLoop::~FakeMainLoop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FakeMainLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void FakeMainLoop::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        auto work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

int FakeMainLoop::run() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return quit_; });
    return exit_code_;
}

void FakeMainLoop::quit(int exit_code) {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        exit_code_ = exit_code;
    }
    changed_.notify_all();
}

void FakeMainLoop::drain() {
    std::promise<void> done;
    auto future = done.get_future();
    post([&done] { done.set_value(); });
    future.wait();
}

bool FakeMainLoop::quit_requested() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

int FakeMainLoop::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

}  // namespace mq::fake
