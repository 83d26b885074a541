#pragma once
// What the request tests share: a page channel that records its messages, and a fixture that
// points the client at a fresh mock service and checks that every request ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "framework/task_runtime.hpp"
#include "llm/llm.hpp"
#include "mock_service.hpp"

namespace mq::llm::testing {

// Polls `done` until it holds or the bound passes.
template <class Predicate>
bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the process holds: its open descriptors, its threads and its resident memory.
struct Holdings {
    std::size_t descriptors;
    std::size_t threads;
    std::size_t resident_kib = 0;  // not compared: it moves with every allocation
    // At most what the process held at `start`: threads an earlier test left winding down may
    // end meanwhile, so fewer is as good as the same.
    bool within(const Holdings& start) const {
        return descriptors <= start.descriptors && threads <= start.threads;
    }
};
Holdings holdings();

class ChannelRecorder : public std::enable_shared_from_this<ChannelRecorder> {
public:
    // Runs for every message as the channel hands it over, before it is recorded.
    using Probe = std::function<void(const std::string& json)>;

    static std::shared_ptr<ChannelRecorder> make(Probe probe = {});

    PageChannel channel();
    // Waits for the first Complete or Error message.
    bool wait_final();
    bool wait_count(std::size_t count);
    // The messages so far; the duration of a Complete is checked to be a whole number and
    // written as 0.
    std::vector<std::string> messages() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    bool final_ = false;
    Probe probe_;
};

// JSON texts of the messages the channel should carry.
std::string token(std::string_view delta);
std::string complete(std::string_view text, std::uint64_t total = 0, std::uint64_t input = 0,
                     std::uint64_t output = 0);
std::string error(std::string_view text);
// The messages with each run of Token messages joined into one and empty deltas dropped: the
// client sends deltas that arrive within a frame as one, so only their order and text are fixed.
std::vector<std::string> joined_tokens(const std::vector<std::string>& messages);

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Streams one request answered by `script`; returns the channel's messages once its task ended.
    std::vector<std::string> stream(Script script, const std::string& prompt_template = "Fix",
                                    const std::string& text = "hello", const std::string& key = "K",
                                    ChannelRecorder::Probe probe = {});
    Result<GenerateResult> generate(Script script, const std::string& prompt_template = "Fix",
                                    const std::string& text = "hello", const std::string& key = "K");
    void point_at(const std::string& base_url);
    bool tasks_ended();

    TaskRuntime tasks_;
    std::optional<MockService> service_;
};

}  // namespace mq::llm::testing
