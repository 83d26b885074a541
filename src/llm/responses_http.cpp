#include "llm/responses_http.hpp"

#include <curl/curl.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include "framework/http_reason.hpp"
#include "llm/error_text.hpp"
#include "text/text.hpp"

namespace mq::llm {

namespace {

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// The charset parameter of a Content-Type value, unquoted; empty when there is none.
std::string_view charset_of(std::string_view content_type) {
    std::size_t semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view rest = content_type.substr(semicolon + 1);
        const std::size_t next = rest.find(';');
        std::string_view param = trim_blanks(rest.substr(0, next));
        const std::size_t eq = param.find('=');
        if (eq != std::string_view::npos && text::equals_ignoring_ascii_case(trim_blanks(param.substr(0, eq)), "charset")) {
            std::string_view value = trim_blanks(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return value;
        }
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
    }
    return {};
}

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


struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
// Takes the easy handle out of the multi handle before either goes.
struct Attachment {
    CURLM* multi;
    CURL* handle;
    ~Attachment() { curl_multi_remove_handle(multi, handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
    CURL* handle;
    ResponseSink& sink;
    bool head_seen = false;
    bool stopped = false;
    std::exception_ptr failure;  // thrown by the sink; rethrown once libcurl has returned
    // The header block being read: a followed redirect or an interim answer starts another.
    long block_status = 0;
    bool block_location = false;
    std::string block_content_type;

    void announce_head(long status) {
        head_seen = true;
        sink.head(status, block_content_type);
    }
};

long parse_status_line(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    long status = 0;
    std::size_t i = space + 1;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i) status = status * 10 + (line[i] - '0');
    return status;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (t.head_seen) return length;  // a trailer section after the body
    try {
        const std::string_view line = trim_blanks(std::string_view(data, length));
        if (line.starts_with("HTTP/")) {
            t.block_status = parse_status_line(line);
            t.block_location = false;
            t.block_content_type.clear();
        } else if (line.empty()) {
            const bool interim = t.block_status < 200;
            const bool redirect = t.block_status / 100 == 3 && t.block_location;  // followed by libcurl
            if (!interim && !redirect) t.announce_head(t.block_status);
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            const std::string_view name = trim_blanks(line.substr(0, colon));
            if (text::equals_ignoring_ascii_case(name, "content-type")) t.block_content_type = trim_blanks(line.substr(colon + 1));
            if (text::equals_ignoring_ascii_case(name, "location")) t.block_location = true;
        }
    } catch (...) {
        t.failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
        if (!t.head_seen) {
            long status = 0;
            curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
            t.announce_head(status);
        }
        if (!t.sink.piece(std::string_view(data, length))) {
            t.stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } catch (...) {
        t.failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Drives the transfer with waits of at most what the sink allows, so that a stalled service
// still lets it stop (a cancel, or the program quitting) within that time.
CURLcode run_transfer(CURL* handle, Transfer& transfer) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    const Attachment attachment{multi.get(), handle};
    for (int running = 1;;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
        if (transfer.failure || transfer.stopped) return CURLE_WRITE_ERROR;
        if (running == 0) break;
        const auto wait = transfer.sink.between_steps();
        if (!wait) {
            transfer.stopped = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait->count()), nullptr) != CURLM_OK) {
            return CURLE_OUT_OF_MEMORY;
        }
    }
    int left = 0;
    for (CURLMsg* message; (message = curl_multi_info_read(multi.get(), &left)) != nullptr;) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    return CURLE_OK;
}

}  // namespace

void init_http_client() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string responses_url() {
    const char* env = std::getenv("OPENAI_BASE_URL");
    std::string base = (env != nullptr && *env != '\0') ? env : "https://api.openai.com/v1";
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/responses";
}

bool is_valid_header_value(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
    }
    return true;
}

std::string status_text(long code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03ld", code);
    const char* phrase = http_reason_phrase(code);
    return std::string(digits) + " " + (phrase != nullptr ? phrase : "<unknown status code>");
}

std::optional<std::string> decode_body_text(std::string_view body, std::string_view content_type) {
    const std::string_view charset = charset_of(content_type);
    if (charset.empty() || text::equals_ignoring_ascii_case(charset, "utf-8") || text::equals_ignoring_ascii_case(charset, "utf8")) {
        return text::decode_utf8_lossy(body);
    }
    return convert_with_iconv(body, std::string(charset));
}

bool ErrorBody::append(std::string_view bytes) {
    bytes_.append(bytes.substr(0, kErrorBodyBytes - bytes_.size()));
    return bytes_.size() < kErrorBodyBytes;
}

std::string api_error_message(long status, const std::optional<std::string>& body_text) {
    return "API error (" + status_text(status) + "): " +
           (body_text ? readable_error_body(*body_text) : std::string("Unknown error"));
}

Exchange post_responses(const std::string& api_key, const ResponsesRequest& body, ResponseSink& sink) {
    // libcurl would put a line break in a header value on the wire as it is.
    if (!is_valid_header_value(api_key)) return {Exchange::Ending::SendFailed, "builder error"};

    init_http_client();
    const std::string url = responses_url();
    const std::string payload = to_compact_json(OrderedJson(body));
    curl_slist* list = nullptr;
    for (const std::string& header :
         {"Authorization: Bearer " + api_key, std::string("Content-Type: application/json"),
          std::string("Expect:")}) {  // no 100-continue round trip before the body
        curl_slist* next = curl_slist_append(list, header.c_str());
        if (next == nullptr) {
            curl_slist_free_all(list);
            return {Exchange::Ending::SendFailed, "builder error"};
        }
        list = next;
    }
    // Declared first so that they outlive the handle that points to them.
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    char reason[CURL_ERROR_SIZE] = {};  // libcurl's own words for a failure
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return {Exchange::Ending::SendFailed, "builder error"};

    Transfer transfer{handle.get(), sink};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
    // Whatever compression libcurl can undo; it decodes before the body reaches the sink.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

    const CURLcode code = run_transfer(h, transfer);
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (transfer.stopped) return {Exchange::Ending::Stopped, {}};
    if (code == CURLE_OK) {
        if (!transfer.head_seen) {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            transfer.announce_head(status);
        }
        return {Exchange::Ending::BodyEnded, {}};
    }
    if (transfer.head_seen) return {Exchange::Ending::BodyFailed, "error decoding response body"};
    switch (code) {
        case CURLE_TOO_MANY_REDIRECTS:
            return {Exchange::Ending::SendFailed, "error following redirect"};
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {Exchange::Ending::SendFailed, "builder error"};
        default:
            // The URL may come from the environment: keep the error text valid UTF-8.
            return {Exchange::Ending::SendFailed, "error sending request for url (" + text::decode_utf8_lossy(url) + ") (" +
                                                      text::decode_utf8_lossy(*reason != '\0' ? reason : curl_easy_strerror(code)) +
                                                      ")"};
    }
}

}  // namespace mq::llm
