#include <map>
#include <mutex>
#include <optional>

#include "framework/bounded_json.hpp"
#include "llm/error_text.hpp"
#include "llm/llm.hpp"
#include "llm/request_id.hpp"
#include "llm/responses_http.hpp"

namespace mq::llm {

namespace {

class CollectingSink : public AnswerSink {
public:
    using AnswerSink::AnswerSink;

    bool piece(std::string_view bytes) override {
        if (stop_if_cancelled()) return false;
        if (!succeeded()) return error_body_.append(bytes);
        // One byte past the bound is enough to know that the answer cannot be read.
        body_.append(bytes.substr(0, kOutsideJsonBounds.max_bytes + 1 - body_.size()));
        return body_.size() <= kOutsideJsonBounds.max_bytes;
    }

    const std::string& body() const { return body_; }

private:
    std::string body_;
};

// The plain request each page has running, registered under the id the page chose (so that
// `cancel_llm` finds it) or else under one only this file knows. A page starts one run at a
// time, so a new request from a page also cancels the one it left behind.
class PlainRequest {
public:
    // Registers the request unless `id` is taken; then nothing is registered or cancelled.
    PlainRequest(std::string page, std::string id) : page_(std::move(page)), id_(std::move(id)) {
        stop_requests_before_exit();
        std::lock_guard lock(mutex());
        registered_ = ACTIVE_REQUESTS.insert(id_, flag_);
        if (!registered_) return;
        auto& running = by_page()[page_];
        if (!running.empty()) static_cast<void>(ACTIVE_REQUESTS.cancel(running));
        running = id_;
    }
    PlainRequest(const PlainRequest&) = delete;
    PlainRequest& operator=(const PlainRequest&) = delete;
    ~PlainRequest() {
        if (!registered_) return;
        std::lock_guard lock(mutex());
        ACTIVE_REQUESTS.remove(id_);
        if (const auto it = by_page().find(page_); it != by_page().end() && it->second == id_) by_page().erase(it);
    }

    bool registered() const { return registered_; }
    const CancelFlag& flag() const { return flag_; }

private:
    // Never destroyed: a request that ends while the process exits still finds them.
    static std::mutex& mutex() {
        static auto* m = new std::mutex;
        return *m;
    }
    static std::map<std::string, std::string>& by_page() {
        static auto* ids = new std::map<std::string, std::string>;
        return *ids;
    }

    ActiveRequests::TaskHold hold_{ACTIVE_REQUESTS};
    std::string page_;
    std::string id_;
    CancelFlag flag_ = std::make_shared<std::atomic<bool>>(false);
    bool registered_ = false;
};

}  // namespace

Result<GenerateResult> generate_llm(std::string api_key, std::string model, std::string prompt_template,
                                    std::string text, std::string page, std::optional<std::string> request_id) {
    const auto start = std::chrono::steady_clock::now();
    if (request_id && !is_request_id(*request_id)) {
        return fail("Request failed: the request id is not a lower-case version-4 UUID");
    }
    const ResponsesRequest body =
        build_responses_request(std::move(model), build_request_input(prompt_template, text), false);
    const PlainRequest registration(std::move(page), request_id ? std::move(*request_id) : new_request_id());
    if (!registration.registered()) return fail("Request failed: the request id is already in use");
    CollectingSink sink(registration.flag());
    const Exchange exchange = post_responses(api_key, body, sink);
    using Ending = Exchange::Ending;
    if (sink.cancelled()) return fail("Request cancelled");
    if (exchange.ending == Ending::SendFailed) return fail("Request failed: " + exchange.error);
    if (exchange.ending == Ending::TooLarge) return fail(exchange.error);
    if (!sink.succeeded()) {
        std::optional<std::string> body_text;
        // Stopped: the kept part of the body is full.
        if (exchange.ending != Ending::BodyFailed) body_text = decode_body_text(sink.error_body(), sink.content_type());
        return fail(api_error_message(sink.status(), body_text));
    }
    if (exchange.ending == Ending::BodyFailed) return fail("Failed to parse response: " + exchange.error);
    const auto parsed = parse_bounded_json(sink.body());
    if (!parsed) {
        // Past a bound, the bound is the reason; otherwise the parser's own words are not shown.
        const bool within = sink.body().size() <= kOutsideJsonBounds.max_bytes &&
                            nests_within(sink.body(), kOutsideJsonBounds.max_depth);
        return fail("Failed to parse response: " + (within ? "error decoding response body" : "the answer " + parsed.error()));
    }
    const Json& value = parsed.value();
    std::string answer = extract_output_text(value);
    if (auto failure = whole_answer_failure(value, !answer.empty())) return fail(std::move(*failure));
    const std::optional<TokenUsage> usage = parse_usage(value);
    return GenerateResult{std::move(answer), make_stats(usage, start)};
}

}  // namespace mq::llm
