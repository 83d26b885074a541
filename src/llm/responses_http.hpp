#pragma once
// One POST to the Responses service with libcurl: a new handle per request, no time-out, the
// answer head reported once and the body handed over piece by piece.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "llm/records.hpp"

namespace mq::llm {

// Sets the HTTP library up once per process; every request does so first.
void init_http_client();

// The base "https://api.openai.com/v1", or OPENAI_BASE_URL when set, followed by "/responses".
std::string responses_url();

// A service key that a header value can carry: no control characters but the tab.
bool is_valid_header_value(std::string_view value);

// "401 Unauthorized"; "<code> <unknown status code>" for a code without a registered phrase.
std::string status_text(long code);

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

// "API error (401 Unauthorized): <what the body says>" (see readable_error_body); "Unknown
// error" stands in for a body that could not be read as text.
std::string api_error_message(long status, const std::optional<std::string>& body_text);

class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    // The final answer head arrived; called once, before any piece.
    virtual void head(long status, std::string_view content_type) = 0;
    // One piece of the body; false stops reading.
    virtual bool piece(std::string_view bytes) = 0;
    // Called after every step of the exchange, and at least every kLongestWait while it waits
    // on the service: how long it may wait before calling again, or nothing to stop reading.
    virtual std::optional<std::chrono::milliseconds> between_steps() { return kLongestWait; }

    static constexpr std::chrono::milliseconds kLongestWait{100};
};

struct Exchange {
    enum class Ending {
        SendFailed,  // no answer head: `error` holds the client's text
        BodyFailed,  // the body broke off: `error` holds the client's text
        BodyEnded,   // the whole body was read
        Stopped,     // the sink stopped reading
    };
    Ending ending;
    std::string error;
};

// Sends `body` as compact JSON with the key as bearer authorisation. Blocks until the exchange
// ends; the sink runs on the calling thread.
Exchange post_responses(const std::string& api_key, const ResponsesRequest& body, ResponseSink& sink);

}  // namespace mq::llm
