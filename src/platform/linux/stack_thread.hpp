#pragma once
// Runs one piece of work on a new thread with a stack of a given size and waits for it.
#include <cstddef>
#include <exception>
#include <functional>
#include <string>

namespace mq::linux_backend {

struct ThreadOutcome {
    bool started = false;
    std::string start_error;          // why the thread could not be started
    std::exception_ptr failure;       // what the work threw, if it did
};

ThreadOutcome run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace mq::linux_backend
