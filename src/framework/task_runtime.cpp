#include "framework/task_runtime.hpp"

#include <cstdio>
#include <exception>
#include <thread>

namespace mq {

void TaskRuntime::spawn(std::function<void()> task) {
    running_.fetch_add(1);
    try {
        std::thread([this, task = std::move(task)] {
            try {
                task();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Failed to run task: %s\n", e.what());
            }
            running_.fetch_sub(1);
        }).detach();
    } catch (...) {
        running_.fetch_sub(1);
        throw;
    }
}

}  // namespace mq
