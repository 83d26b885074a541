#include "platform/linux/stack_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace mq::linux_backend {

namespace {

struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

void* run_job(void* data) {
    auto* job = static_cast<Job*>(data);
    try {
        (*job->work)();
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

ThreadOutcome run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    ThreadOutcome outcome;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    Job job{&work, nullptr};
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        outcome.start_error = std::strerror(error);
        return outcome;
    }
    pthread_join(thread, nullptr);
    outcome.started = true;
    outcome.failure = job.failure;
    return outcome;
}

}  // namespace mq::linux_backend
