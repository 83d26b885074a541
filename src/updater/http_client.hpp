#pragma once
// HTTPS GET for the updater over libcurl: headers in, status and headers out, the body in pieces.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mq::updater {

struct HttpHeader {
    std::string name;
    std::string value;
};

// Header names are tokens; values hold no line breaks or NUL (they would split the request).
bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// The caller's headers plus Accept (only when the caller gave none) and our User-Agent, which
// replaces any the caller gave.
std::vector<HttpHeader> request_headers(const std::vector<HttpHeader>& caller, std::string_view accept,
                                        std::string_view user_agent);

// A plain decimal number with an optional leading "+", as Content-Length must be.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// "404 Not Found": the code and its standard reason, else the one the server sent.
std::string status_text(long code, std::string_view server_reason);

struct HttpOptions {
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::string ca_file;  // extra trust anchors in place of the system's; empty for the system's
};

struct HttpResponse {
    long status = 0;
    std::string reason;
    std::vector<HttpHeader> headers;

    std::optional<std::string> header(std::string_view name) const;
};

struct BodySink {
    // Called once, when the final response's head is complete and before any of its body, with
    // its status and headers; answering false stops the transfer.
    std::function<bool(const HttpResponse&)> on_head;
    // Answering false stops the transfer.
    std::function<bool(std::string_view piece)> on_piece;
};

// Only https is spoken, redirects included. Fails with a text when no response arrived or the
// transfer broke; a stop asked for by the sink is no failure.
Result<HttpResponse> http_get(const std::string& url, const std::vector<HttpHeader>& headers,
                              const HttpOptions& options, const BodySink& sink);

}  // namespace mq::updater
