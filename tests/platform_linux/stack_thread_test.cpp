// Work on a thread with a stack of its own size, and what it throws, handed back.
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "platform/linux/stack_thread.hpp"

namespace mq::linux_backend {
namespace {

std::size_t own_stack_size() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(StackThread, RunsTheWorkOnAStackOfTheAskedSizeAndWaitsForIt) {
    constexpr std::size_t kAsked = 3 * 1024 * 1024;  // not the usual 8 MiB default
    std::size_t seen = 0;
    auto outcome = run_on_thread_with_stack(kAsked, [&seen] { seen = own_stack_size(); });
    EXPECT_TRUE(outcome.started) << outcome.start_error;
    EXPECT_FALSE(outcome.failure);
    EXPECT_GE(seen, kAsked);
    EXPECT_LT(seen, 2 * kAsked);
}

TEST(StackThread, HandsBackWhatTheWorkThrowsAndWhyNoThreadStarted) {
    auto thrown = run_on_thread_with_stack(1024 * 1024, [] { throw std::runtime_error("broken"); });
    ASSERT_TRUE(thrown.started);
    ASSERT_TRUE(thrown.failure);
    EXPECT_THROW(std::rethrow_exception(thrown.failure), std::runtime_error);

    // Below the smallest stack a thread can have.
    auto refused = run_on_thread_with_stack(1, [] { ADD_FAILURE() << "the work ran"; });
    EXPECT_FALSE(refused.started);
    EXPECT_FALSE(refused.start_error.empty());
}

}  // namespace
}  // namespace mq::linux_backend
