#include "framework/task_runtime.hpp"

#include <exception>
#include <thread>

#include "base/log.hpp"

namespace mq {

namespace {

void run_guarded(std::function<void()> task) {
    try {
        task();
    } catch (const std::exception& e) {
        print_failure(std::string("Failed to run task: ") + e.what());
    } catch (...) {
        print_failure("Failed to run task: unknown error");
    }
}

}  // namespace

void TaskRuntime::spawn(std::function<void()> task) {
    running_->fetch_add(1);
    try {
        std::thread([running = running_, task = std::move(task)]() mutable {
            // The task (and whatever it holds, such as an unanswered invocation) goes before the
            // runtime counts it as ended.
            run_guarded(std::move(task));
            running->fetch_sub(1);
        }).detach();
    } catch (...) {
        running_->fetch_sub(1);
        throw;
    }
}

}  // namespace mq
