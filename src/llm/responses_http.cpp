#include "llm/responses_http.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

#include "llm/error_text.hpp"
#include "net/status_text.hpp"
#include "net/transfer.hpp"
#include "text/text.hpp"

namespace mq::llm {

namespace {

std::optional<std::string> convert_with_iconv(std::string_view body, const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(body.data());
    std::size_t in_left = body.size();
    while (in_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // An invalid or cut-off sequence: show it as one replacement character and go on.
        out.append("\xEF\xBF\xBD");
        if (errno == EINVAL) break;
        ++in;
        --in_left;
    }
    iconv_close(cd);
    return out;
}


}  // namespace

std::string responses_url() {
    const char* env = std::getenv("OPENAI_BASE_URL");
    std::string base = (env != nullptr && *env != '\0') ? env : "https://api.openai.com/v1";
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/responses";
}

std::optional<std::string> decode_body_text(std::string_view body, std::string_view content_type) {
    const std::string_view charset = net::content_type_charset(content_type);
    if (charset.empty() || text::equals_ignoring_ascii_case(charset, "utf-8") || text::equals_ignoring_ascii_case(charset, "utf8")) {
        return text::decode_utf8_lossy(body);
    }
    return convert_with_iconv(body, std::string(charset));
}

bool ErrorBody::append(std::string_view bytes) {
    bytes_.append(bytes.substr(0, kErrorBodyBytes - bytes_.size()));
    return bytes_.size() < kErrorBodyBytes;
}

bool AnswerSink::head(const net::ResponseHead& head) {
    status_ = head.status;
    content_type_ = head.header("Content-Type").value_or("");
    return true;
}

std::optional<std::chrono::milliseconds> AnswerSink::between_steps() {
    if (stop_if_cancelled()) return std::nullopt;
    return kLongestWait;
}

bool AnswerSink::stop_if_cancelled() {
    if (cancel_flag_->load(std::memory_order_relaxed) || ACTIVE_REQUESTS.stopping()) cancelled_ = true;
    return cancelled_;
}

std::string api_error_message(long status, const std::optional<std::string>& body_text) {
    return "API error (" + net::status_text(status) + "): " +
           (body_text ? readable_error_body(*body_text) : std::string("Unknown error"));
}

Exchange post_responses(const std::string& api_key, const ResponsesRequest& body, net::TransferSink& sink) {
    // libcurl would put a line break in a header value on the wire as it is.
    if (!net::is_valid_header_value(api_key)) return {Exchange::Ending::SendFailed, "builder error"};

    net::TransferRequest request;
    request.url = responses_url();
    request.headers = {{"Authorization", "Bearer " + api_key}, {"Content-Type", "application/json"}};
    request.post_body = to_compact_json(OrderedJson(body));
    request.decode_content = true;
    request.max_body_bytes = net::kMaxDecodedAnswerBytes;
    const net::TransferEnd end = net::transfer(request, sink);
    using Ending = net::TransferEnd::Ending;
    switch (end.ending) {
        case Ending::BodyEnded: return {Exchange::Ending::BodyEnded, {}};
        case Ending::Stopped: return {Exchange::Ending::Stopped, {}};
        case Ending::TooLarge:
            return {Exchange::Ending::TooLarge, "Response too large: the body of the answer is longer than " +
                                                    std::to_string(net::kMaxDecodedAnswerBytes >> 20) + " MiB"};
        case Ending::BodyFailed: return {Exchange::Ending::BodyFailed, "error decoding response body"};
        case Ending::TooManyRedirects: return {Exchange::Ending::SendFailed, "error following redirect"};
        case Ending::NotStarted:
        case Ending::BadRequest: return {Exchange::Ending::SendFailed, "builder error"};
        case Ending::Refused: return {Exchange::Ending::SendFailed, end.reason};
        case Ending::NoAnswer: break;
    }
    // The URL may come from the environment: keep the error text valid UTF-8.
    return {Exchange::Ending::SendFailed,
            "error sending request for url (" + text::decode_utf8_lossy(request.url) + ") (" + text::decode_utf8_lossy(end.reason) + ")"};
}

}  // namespace mq::llm
