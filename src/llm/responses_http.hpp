#pragma once
// One POST to the Responses service: the answer head reported once and the body handed over
// piece by piece, stopped by a cancel in any state; failures in the client's own words.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "llm/active_requests.hpp"
#include "llm/records.hpp"
#include "net/transfer.hpp"

namespace mq::llm {

// The base "https://api.openai.com/v1", or OPENAI_BASE_URL when set, followed by "/responses".
std::string responses_url();

// The part of a refusal's body kept for its message; the rest is not read.
inline constexpr std::size_t kErrorBodyBytes = 64 * 1024;

// The body as UTF-8, read in the charset that the Content-Type names (UTF-8 when none);
// nothing when that charset is unknown.
std::optional<std::string> decode_body_text(std::string_view body, std::string_view content_type);

// The first kErrorBodyBytes of a refusal's body.
class ErrorBody {
public:
    // False once the kept part is full: reading on would only be thrown away.
    bool append(std::string_view bytes);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// What every answer keeps of its head, and the first part of a refusal's body. A sink reads an
// accepted answer's pieces its own way and hands a refusal's to `error_body_`. A cancel, or the
// program quitting, stops the exchange wherever it is: connecting, waiting for the head or
// reading any body.
class AnswerSink : public net::TransferSink {
public:
    explicit AnswerSink(CancelFlag cancel_flag) : cancel_flag_(std::move(cancel_flag)) {}

    bool head(const net::ResponseHead& head) override;
    std::optional<std::chrono::milliseconds> between_steps() override;

    bool cancelled() const { return cancelled_; }

    bool succeeded() const { return status_ >= 200 && status_ <= 299; }
    long status() const { return status_; }
    const std::string& content_type() const { return content_type_; }
    const std::string& error_body() const { return error_body_.bytes(); }

protected:
    // True, and the sink counts as cancelled, once the request was cancelled or the program quits.
    bool stop_if_cancelled();

    ErrorBody error_body_;

private:
    CancelFlag cancel_flag_;
    bool cancelled_ = false;
    long status_ = 0;
    std::string content_type_;
};

// "API error (401 Unauthorized): <what the body says>" (see readable_error_body); "Unknown
// error" stands in for a body that could not be read as text.
std::string api_error_message(long status, const std::optional<std::string>& body_text);

struct Exchange {
    enum class Ending {
        SendFailed,  // no answer head: `error` holds the client's text
        BodyFailed,  // the body broke off: `error` holds the client's text
        BodyEnded,   // the whole body was read
        Stopped,     // the sink stopped reading
        TooLarge,    // the body went past net::kMaxDecodedAnswerBytes: `error` says so
    };
    Ending ending;
    std::string error;
};

// Sends `body` as compact JSON with the key as bearer authorisation, following redirects over
// http and https and undoing compression (at most net::kMaxDecodedAnswerBytes once undone).
// Blocks until the exchange ends; the sink runs on the calling thread.
Exchange post_responses(const std::string& api_key, const ResponsesRequest& body, net::TransferSink& sink);

}  // namespace mq::llm
