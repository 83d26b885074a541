#include "framework/task_runtime.hpp"

#include <cstdio>
#include <exception>
#include <thread>

namespace mq {

namespace {

void run_guarded(std::function<void()> task) {
    try {
        task();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed to run task: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Failed to run task: unknown error\n");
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
