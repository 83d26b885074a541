#pragma once
// Answer text on its way to the page: deltas that arrive within one frame of the last message
// go out together as one, so the page handles at most one message a frame however finely the
// service cuts the answer. Nothing is dropped or reordered; empty deltas add nothing.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mq::llm {

class DeltaBatcher {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFrame{16};

    void add(std::string_view delta) { pending_.append(delta); }
    // The pending text, when there is some and a frame has passed since the last text was taken.
    std::optional<std::string> take_due(Clock::time_point now);
    // All pending text, due or not: what must reach the page before the final message.
    std::optional<std::string> take_all();
    // How long until the pending text is due; nothing when there is none.
    std::optional<std::chrono::milliseconds> due_in(Clock::time_point now) const;

private:
    std::string pending_;
    std::optional<Clock::time_point> last_taken_;
};

}  // namespace mq::llm
