#include <exception>
#include <utility>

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

class StreamingSink : public ResponseSink {
public:
    StreamingSink(const CancelFlag& cancel_flag, const PageChannel& channel)
        : cancel_flag_(cancel_flag), channel_(channel) {}

    void head(long status, std::string_view content_type) override {
        status_ = status;
        content_type_ = content_type;
    }

    bool piece(std::string_view bytes) override {
        if (!succeeded()) {
            error_body_.append(bytes);
            return true;
        }
        if (cancel_flag_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return false;
        }
        return reader_.feed(bytes, [this](const std::string& delta) { send(channel_, {StreamMessage::Token{delta}}); });
    }

    bool succeeded() const { return status_ >= 200 && status_ <= 299; }
    bool cancelled() const { return cancelled_; }
    long status() const { return status_; }
    const std::string& content_type() const { return content_type_; }
    const std::string& error_body() const { return error_body_; }
    const EventStreamReader& reader() const { return reader_; }

private:
    const CancelFlag& cancel_flag_;
    const PageChannel& channel_;
    long status_ = 0;
    std::string content_type_;
    std::string error_body_;
    EventStreamReader reader_;
    bool cancelled_ = false;
};

}  // namespace

std::string stream_llm(TaskRuntime& tasks, std::string api_key, std::string model, std::string prompt_template,
                       std::string text, PageChannel on_message) {
    std::string id = new_request_id();
    const auto start = std::chrono::steady_clock::now();
    ResponsesRequest body = build_responses_request(std::move(model), build_request_input(prompt_template, text), true);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    ACTIVE_REQUESTS.insert(id, flag);
    try {
        tasks.spawn([api_key = std::move(api_key), body = std::move(body), id, start, flag,
                     channel = std::move(on_message)]() mutable {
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
    // Request, status and cancel endings leave the registry before the page hears of them, so
    // a cancel that races the ending answers "Request not found" as soon as the Error is out.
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
        if (!sink.succeeded()) {
            std::optional<std::string> text;
            if (exchange.ending == Ending::BodyEnded) text = decode_body_text(sink.error_body(), sink.content_type());
            return end_removing_first(api_error_message(sink.status(), text));
        }
        if (sink.cancelled() ||
            (exchange.ending == Ending::BodyFailed && cancel_flag->load(std::memory_order_relaxed))) {
            return end_removing_first("Request cancelled");
        }
        if (exchange.ending == Ending::BodyFailed) {
            return end_sending_first({StreamMessage::Error{"Stream error: " + exchange.error}});
        }
        // "[DONE]" or the end of the body.
        const EventStreamReader& reader = sink.reader();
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
