#pragma once
// Reads the server-sent event stream of a streamed Responses answer, piece by piece.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "llm/records.hpp"

namespace mq::llm {

// The longest line read; past it the stream ends, without waiting for the line's line feed.
inline constexpr std::size_t kMaxLineBytes = 8 * 1024 * 1024;
// How a stream that ended before its answer was complete fails. It names the stream, so the
// page asks again without streaming.
inline constexpr std::string_view kEndedEarly = "Stream error: the answer ended before the service completed it";
// The longest answer kept; a delta past it ends the stream. Real answers stay far below it.
inline constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;

class EventStreamReader {
public:
    using DeltaSink = std::function<void(const std::string& delta)>;

    // Handles every complete line in the stream so far. Lines are split on the raw bytes, so a
    // character split across two pieces arrives whole. False once the stream has ended ("[DONE]",
    // or a failure): the rest of that piece and of the body is not read.
    bool feed(std::string_view piece, const DeltaSink& on_delta);
    // The body is over: a stream that the service neither completed ("response.completed")
    // nor ended ("[DONE]") fails, since the answer it carried may be cut anywhere.
    void finish();

    bool done() const { return done_; }
    // The Error text of a stream that failed: an error event of the service, a line longer
    // than kMaxLineBytes, or an end before the answer was complete.
    const std::optional<std::string>& failure() const { return failure_; }
    // The concatenation of all deltas so far.
    const std::string& text() const { return text_; }
    // The usage of the last "response.completed" event, if it had one.
    const std::optional<TokenUsage>& usage() const { return usage_; }

private:
    void handle_line(std::string_view raw, const DeltaSink& on_delta);
    void fail(std::string text);

    std::string buffer_;
    std::size_t scanned_ = 0;  // leading bytes of buffer_ known to hold no line feed
    std::string text_;
    std::optional<TokenUsage> usage_;
    std::optional<std::string> failure_;
    bool completed_ = false;  // a "response.completed" event arrived
    bool done_ = false;
};

}  // namespace mq::llm
