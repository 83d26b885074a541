#include <algorithm>
#include <exception>
#include <utility>

#include "framework/bounded_json.hpp"
#include "llm/delta_batcher.hpp"
#include "llm/error_text.hpp"
#include "llm/event_stream.hpp"
#include "llm/llm.hpp"
#include "llm/request_id.hpp"
#include "llm/responses_http.hpp"

namespace mq::llm {

namespace {

void send(const PageChannel& channel, const StreamMessage& message) {
    try {
        channel.send(OrderedJson(message));
    } catch (const std::exception&) {
        // The page is gone; the request still runs to its end.
    }
}

// Why a JSON document where an event stream was asked for is no answer: the service's own
// message when it carries an error; else a text naming the stream, so that the page asks again
// without streaming and reads the document whole.
std::string json_answer_failure(std::string_view body) {
    if (const auto parsed = parse_bounded_json(body)) {
        if (auto failure = whole_answer_failure(parsed.value(), true)) return std::move(*failure);
    }
    return "Stream error: the service answered with a JSON document in place of an event stream";
}

class StreamingSink : public AnswerSink {
public:
    StreamingSink(const CancelFlag& cancel_flag, const PageChannel& channel)
        : AnswerSink(cancel_flag), channel_(channel) {}

    bool piece(std::string_view bytes) override {
        if (stop_if_cancelled()) return false;
        // A refusal's body, or a whole JSON answer where a stream was asked for: only what it
        // says matters.
        if (!succeeded() || json_answer()) return error_body_.append(bytes);
        const bool more = reader_.feed(bytes, [this](const std::string& delta) { batcher_.add(delta); });
        if (auto due = batcher_.take_due(DeltaBatcher::Clock::now())) send_token(std::move(*due));
        return more;
    }

    std::optional<std::chrono::milliseconds> between_steps() override {
        if (stop_if_cancelled()) return std::nullopt;
        const auto now = DeltaBatcher::Clock::now();
        if (auto due = batcher_.take_due(now)) send_token(std::move(*due));
        return std::min(kLongestWait, batcher_.due_in(now).value_or(kLongestWait));
    }

    // Hands the page every delta still held back; called before the final message.
    void flush() {
        if (auto rest = batcher_.take_all()) send_token(std::move(*rest));
    }

    // The body has ended: a stream the service did not complete fails.
    void end_of_body() { reader_.finish(); }

    const EventStreamReader& reader() const { return reader_; }
    // The answer is one JSON document, not an event stream.
    bool json_answer() const { return net::media_type_is(content_type(), "application/json"); }

private:
    void send_token(std::string delta) { send(channel_, {StreamMessage::Token{std::move(delta)}}); }

    const PageChannel& channel_;
    EventStreamReader reader_;
    DeltaBatcher batcher_;
};

}  // namespace

std::string stream_llm(TaskRuntime& tasks, std::string api_key, std::string model, std::string prompt_template,
                       std::string text, PageChannel on_message) {
    stop_requests_before_exit();
    std::string id = new_request_id();
    const auto start = std::chrono::steady_clock::now();
    ResponsesRequest body = build_responses_request(std::move(model), build_request_input(prompt_template, text), true);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    ACTIVE_REQUESTS.insert(id, flag);
    try {
        // Held before the task starts, so that quitting never misses a task about to begin.
        tasks.spawn([hold = std::make_shared<const ActiveRequests::TaskHold>(ACTIVE_REQUESTS), api_key = std::move(api_key),
                     body = std::move(body), id, start, flag, channel = std::move(on_message)]() mutable {
            stream_response(std::move(api_key), std::move(body), std::move(id), start, std::move(flag),
                            std::move(channel));
        });
    } catch (...) {
        // No task will ever remove the entry (no thread could be started).
        ACTIVE_REQUESTS.remove(id);
        throw;
    }
    return id;
}

void stream_response(std::string api_key, ResponsesRequest body, std::string request_id,
                     std::chrono::steady_clock::time_point start, CancelFlag cancel_flag, PageChannel channel) {
    bool ended = false;
    // Endings found before or instead of the body's end leave the registry before the page
    // hears of them, so a cancel that races the ending answers "Request not found" as soon as
    // the Error is out.
    const auto end_removing_first = [&](std::string error) {
        ACTIVE_REQUESTS.remove_then(request_id, [&] { send(channel, {StreamMessage::Error{std::move(error)}}); });
        ended = true;
    };
    const auto end_sending_first = [&](const StreamMessage& message) {
        send(channel, message);
        ended = true;
        ACTIVE_REQUESTS.remove(request_id);
    };
    try {
        StreamingSink sink(cancel_flag, channel);
        const Exchange exchange = post_responses(api_key, body, sink);
        using Ending = Exchange::Ending;
        if (exchange.ending == Ending::SendFailed) return end_removing_first("Request failed: " + exchange.error);
        sink.flush();
        if (sink.cancelled()) return end_removing_first("Request cancelled");
        if (exchange.ending == Ending::TooLarge) return end_removing_first(exchange.error);
        if (!sink.succeeded()) {
            std::optional<std::string> text;
            // Stopped: the kept part of the body is full.
            if (exchange.ending != Ending::BodyFailed) text = decode_body_text(sink.error_body(), sink.content_type());
            return end_removing_first(api_error_message(sink.status(), text));
        }
        if (sink.json_answer()) return end_removing_first(json_answer_failure(sink.error_body()));
        if (exchange.ending != Ending::BodyFailed) sink.end_of_body();
        const EventStreamReader& reader = sink.reader();
        if (reader.failure()) return end_removing_first(*reader.failure());
        if (exchange.ending == Ending::BodyFailed) {
            if (cancel_flag->load(std::memory_order_relaxed)) return end_removing_first("Request cancelled");
            return end_sending_first({StreamMessage::Error{"Stream error: " + exchange.error}});
        }
        // "[DONE]", or the end of a completed stream.
        end_sending_first({StreamMessage::Complete{reader.text(), make_stats(reader.usage(), start)}});
    } catch (const std::exception& e) {
        // Out of memory or the like: the page still gets its one final message.
        if (!ended) end_removing_first(std::string("Request failed: ") + e.what());
    }
}

Result<void> cancel_llm(const std::string& request_id) {
    if (ACTIVE_REQUESTS.cancel(request_id)) return {};
    return fail("Request not found");
}

}  // namespace mq::llm
