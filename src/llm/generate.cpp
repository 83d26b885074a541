#include "framework/bounded_json.hpp"
#include "llm/llm.hpp"
#include "llm/responses_http.hpp"

namespace mq::llm {

namespace {

class CollectingSink : public AnswerSink {
public:
    bool piece(std::string_view bytes) override {
        if (!succeeded()) return error_body_.append(bytes);
        // One byte past the bound is enough to know that the answer cannot be read.
        body_.append(bytes.substr(0, kOutsideJsonBounds.max_bytes + 1 - body_.size()));
        return body_.size() <= kOutsideJsonBounds.max_bytes;
    }

    const std::string& body() const { return body_; }

private:
    std::string body_;
};

}  // namespace

Result<GenerateResult> generate_llm(std::string api_key, std::string model, std::string prompt_template,
                                    std::string text) {
    const auto start = std::chrono::steady_clock::now();
    const ResponsesRequest body =
        build_responses_request(std::move(model), build_request_input(prompt_template, text), false);
    CollectingSink sink;
    const Exchange exchange = post_responses(api_key, body, sink);
    using Ending = Exchange::Ending;
    if (exchange.ending == Ending::SendFailed) return fail("Request failed: " + exchange.error);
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
    const std::optional<TokenUsage> usage = parse_usage(value);
    return GenerateResult{std::move(answer), make_stats(usage, start)};
}

}  // namespace mq::llm
