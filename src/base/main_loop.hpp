#pragma once
// The event loop of the main thread. Toolkit objects belong to it: other threads either post
// work to it or run work on it and wait.
#include <functional>
#include <future>
#include <type_traits>

namespace mq {

class MainLoop {
public:
    virtual ~MainLoop() = default;

    virtual void post(std::function<void()> work) = 0;
    virtual bool is_main_thread() const = 0;
    // Runs until quit(); answers the exit code given to quit().
    virtual int run() = 0;
    virtual void quit(int exit_code) = 0;

    // Runs `work` on the event-loop thread and waits for its result; runs it inline when the
    // caller is the event-loop thread already.
    template <class F>
    auto run_sync(F&& work) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (is_main_thread()) return work();
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
        auto done = task->get_future();
        post([task] { (*task)(); });
        return done.get();
    }
};

}  // namespace mq
