#include "updater/http_client.hpp"

#include <algorithm>

#include "net/transfer.hpp"
#include "text/text.hpp"

namespace mq::updater {

namespace {

// Hands the transfer's head and pieces to the updater's functions.
class FunctionSink : public net::TransferSink {
public:
    FunctionSink(const BodySink& sink, const std::function<std::chrono::milliseconds()>& time_left)
        : sink_(sink), time_left_(time_left) {}
    bool head(const net::ResponseHead& head) override { return !sink_.on_head || sink_.on_head(head); }
    bool piece(std::string_view bytes) override { return !sink_.on_piece || sink_.on_piece(bytes); }
    std::optional<std::chrono::milliseconds> between_steps() override {
        if (!time_left_) return kLongestWait;
        const auto left = time_left_();
        if (left <= std::chrono::milliseconds::zero()) {
            ran_out_ = true;
            return std::nullopt;
        }
        return std::min(left, kLongestWait);
    }
    bool ran_out() const { return ran_out_; }

private:
    const BodySink& sink_;
    const std::function<std::chrono::milliseconds()>& time_left_;
    bool ran_out_ = false;
};

}  // namespace

std::vector<HttpHeader> request_headers(const std::vector<HttpHeader>& caller, std::string_view accept,
                                        std::string_view user_agent) {
    std::vector<HttpHeader> headers;
    bool has_accept = false;
    for (const auto& header : caller) {
        if (text::equals_ignoring_ascii_case(header.name, "User-Agent")) continue;
        if (text::equals_ignoring_ascii_case(header.name, "Accept")) has_accept = true;
        headers.push_back(header);
    }
    if (!has_accept) headers.push_back({"Accept", std::string(accept)});
    headers.push_back({"User-Agent", std::string(user_agent)});
    return headers;
}

Result<long> http_get(const std::string& url, const std::vector<HttpHeader>& headers, const HttpOptions& options,
                      const BodySink& sink) {
    net::TransferRequest request;
    request.url = url;
    for (const auto& header : headers) {
        if (text::equals_ignoring_ascii_case(header.name, "User-Agent")) {
            request.user_agent = header.value;
        } else {
            request.headers.push_back(header);
        }
    }
    request.https_only = true;
    request.timeout = options.timeout;
    request.stall_limit = options.stall_limit;
    request.proxy = options.proxy;
    request.ca_file = options.ca_file;
    FunctionSink adapter(sink, options.time_left);
    const net::TransferEnd end = net::transfer(request, adapter);
    if (adapter.ran_out()) return fail("error sending request for url (" + url + "): " + std::string(kDeadlinePassed));
    using Ending = net::TransferEnd::Ending;
    switch (end.ending) {
        case Ending::BodyEnded:
        case Ending::Stopped: return end.status;
        case Ending::NotStarted: return fail("Failed to start a request to " + url);
        case Ending::BadRequest:
        case Ending::TooManyRedirects:
        case Ending::NoAnswer:
        case Ending::BodyFailed:
        case Ending::TooLarge:
        case Ending::Refused: break;
    }
    return fail("error sending request for url (" + url + "): " + end.reason);
}

}  // namespace mq::updater
