#pragma once
// An event loop on a thread of its own, so tests can play both the event-loop thread and workers.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/main_loop.hpp"

namespace mq::fake {

class FakeMainLoop final : public MainLoop {
public:
    FakeMainLoop();
    ~FakeMainLoop() override;

    void post(std::function<void()> work) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }
    // Waits until quit() and answers its code.
    int run() override;
    void quit(int exit_code) override;

    // Waits until everything posted so far has run.
    void drain();
    bool quit_requested() const;
    int exit_code() const;

private:
    void loop();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    bool quit_ = false;
    int exit_code_ = 0;
    std::thread thread_;
};

}  // namespace mq::fake
