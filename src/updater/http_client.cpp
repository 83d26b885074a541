#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "framework/http_reason.hpp"
#include "text/text.hpp"

namespace mq::updater {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}


void ensure_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const BodySink* sink = nullptr;
    HttpResponse response;
    bool head_sent = false;
    bool stopped = false;  // the sink asked to stop
};

// Hands the head to the sink once; false when the sink asked to stop.
bool send_head(Transfer& transfer) {
    if (transfer.head_sent) return true;
    transfer.head_sent = true;
    if (transfer.sink->on_head && !transfer.sink->on_head(transfer.response)) {
        transfer.stopped = true;
        return false;
    }
    return true;
}

// An interim answer (1xx) or a redirect that is followed is not the response the sink reads.
bool is_final(const HttpResponse& response) {
    if (response.status < 200) return false;
    return !(response.status >= 300 && response.status <= 399 && response.header("Location"));
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // The blank line ends a head: the sink sees the final one before any of the body arrives.
    if (trim(line).empty()) {
        if (is_final(transfer.response) && !send_head(transfer)) return 0;
        return size * count;
    }
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim answer): start over.
        transfer.response = HttpResponse{};
        auto code_start = line.find(' ');
        if (code_start != std::string_view::npos) {
            std::string_view rest = line.substr(code_start + 1);
            auto code = parse_content_length(trim(rest.substr(0, rest.find(' '))));
            transfer.response.status = code && *code < 1000 ? static_cast<long>(*code) : 0;
            auto reason_start = rest.find(' ');
            transfer.response.reason = reason_start == std::string_view::npos ? "" : std::string(trim(rest.substr(reason_start + 1)));
        }
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        transfer.response.headers.push_back(
            HttpHeader{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!send_head(transfer)) return 0;
    if (transfer.sink->on_piece && !transfer.sink->on_piece(std::string_view(data, size * count))) {
        transfer.stopped = true;
        return 0;
    }
    return size * count;
}

}  // namespace

bool is_valid_header_name(std::string_view name) {
    if (name.empty()) return false;
    constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
    for (char c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && kTokenPunctuation.find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool is_valid_header_value(std::string_view value) {
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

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

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (length > (UINT64_MAX - digit) / 10) return std::nullopt;
        length = length * 10 + digit;
    }
    return length;
}

std::string status_text(long code, std::string_view server_reason) {
    std::string text = std::to_string(code);
    if (const char* reason = http_reason_phrase(code)) {
        text += std::string(" ") + reason;
    } else if (!server_reason.empty()) {
        text += " " + std::string(server_reason);
    }
    return text;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (text::equals_ignoring_ascii_case(h.name, name)) return h.value;
    }
    return std::nullopt;
}

Result<HttpResponse> http_get(const std::string& url, const std::vector<HttpHeader>& headers,
                              const HttpOptions& options, const BodySink& sink) {
    ensure_curl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return fail("Failed to start a request to " + url);

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, &curl_slist_free_all);
    std::string user_agent;
    for (const auto& header : headers) {
        if (text::equals_ignoring_ascii_case(header.name, "User-Agent")) {
            user_agent = header.value;
            continue;
        }
        // "Name;" is how curl sends a header with an empty value ("Name:" would remove it).
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) return fail("Failed to start a request to " + url);
        list.release();
        list.reset(grown);
    }

    Transfer transfer;
    transfer.sink = &sink;
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    if (!user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (options.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));
    if (options.proxy) curl_easy_setopt(h, CURLOPT_PROXY, options.proxy->c_str());
    if (!options.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    if (rc != CURLE_OK && !transfer.stopped) {
        const std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
        return fail("error sending request for url (" + url + "): " + detail);
    }
    return transfer.response;
}

}  // namespace mq::updater
