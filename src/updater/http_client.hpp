#pragma once
// HTTPS GET for the updater: headers in, status and headers out, the body in pieces.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "net/bounds.hpp"
#include "net/headers.hpp"

namespace mq::updater {

using HttpHeader = net::Header;
using HttpResponse = net::ResponseHead;
using net::is_valid_header_name;
using net::is_valid_header_value;

// The caller's headers plus Accept (only when the caller gave none) and our User-Agent, which
// replaces any the caller gave.
std::vector<HttpHeader> request_headers(const std::vector<HttpHeader>& caller, std::string_view accept,
                                        std::string_view user_agent);

using net::kStallLimit;
inline constexpr std::string_view kDeadlinePassed = "no answer before the deadline";
using net::kUpdateCheckLimit;

struct HttpOptions {
    std::optional<std::chrono::milliseconds> timeout;
    // How long the exchange may still run by the caller's clock (none: no bound). Its end is kept
    // by that clock alone, never by libcurl's, and fails the exchange with kDeadlinePassed.
    std::function<std::chrono::milliseconds()> time_left;
    std::optional<std::chrono::seconds> stall_limit;  // see net::TransferRequest
    std::optional<std::string> proxy;
    std::string ca_file;  // extra trust anchors in place of the system's; empty for the system's
};

struct BodySink {
    // Called once, when the final response's head is complete and before any of its body, with
    // its status and headers; answering false stops the transfer.
    std::function<bool(const HttpResponse&)> on_head;
    // Answering false stops the transfer.
    std::function<bool(std::string_view piece)> on_piece;
};

// Only https is spoken, redirects included. Fails with a text when no response arrived or the
// transfer broke; a stop asked for by the sink is no failure. Answers the final status.
Result<long> http_get(const std::string& url, const std::vector<HttpHeader>& headers, const HttpOptions& options,
                      const BodySink& sink);

}  // namespace mq::updater
