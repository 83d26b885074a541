#include "net/transfer.hpp"

#include <algorithm>
#include <curl/curl.h>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace mq::net {

namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// Takes the easy handle out of the multi handle before either goes.
struct Attachment {
    CURLM* multi;
    CURL* handle;
    ~Attachment() { curl_multi_remove_handle(multi, handle); }
};

// The transfers running now; quitting stops them and waits for them here.
class Transfers {
public:
    // False when kMaxTransfers are running or the program is quitting: `refusal` says which.
    bool enter(std::string_view& refusal) {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            refusal = kQuitting;
            return false;
        }
        if (running_ >= kMaxTransfers) {
            refusal = kTooManyTransfers;
            return false;
        }
        ++running_;
        return true;
    }
    void leave() {
        std::lock_guard lock(mutex_);
        --running_;
        ended_.notify_all();
    }
    bool stopping() const {
        std::lock_guard lock(mutex_);
        return stopping_;
    }
    bool stop(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        return ended_.wait_for(lock, bound, [this] { return running_ == 0; });
    }
    std::size_t running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::size_t running_ = 0;
    bool stopping_ = false;
};

// Never destroyed: a transfer that outlived the wait at exit must still find it.
Transfers& TRANSFERS = *new Transfers;

// Holds a place among the running transfers for as long as it lives.
struct Place {
    ~Place() { TRANSFERS.leave(); }
};

void stop_transfers_at_exit() { static_cast<void>(TRANSFERS.stop(kQuitBound)); }

struct Exchange {
    CURL* handle;
    TransferSink& sink;
    HeadReader reader;
    bool head_seen = false;
    bool head_too_large = false;
    std::optional<std::size_t> body_left;  // of `max_body_bytes`
    bool body_too_large = false;
    bool stopped = false;
    bool quitting = false;  // stopped because the program is quitting
    long status = 0;
    std::exception_ptr failure;  // thrown by the sink; rethrown once libcurl has returned
    const char* multi_failure = nullptr;  // libcurl's words when driving the transfer failed

    // False when the sink stops the transfer.
    bool announce(ResponseHead head) {
        head_seen = true;
        status = head.status;
        if (sink.head(head)) return true;
        stopped = true;
        return false;
    }
    // The head as it stands when the body starts or ends without a final head (an answer to
    // a redirect libcurl did not follow): its status as libcurl read it.
    bool announce_current() {
        ResponseHead head = reader.head();
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status);
        return announce(std::move(head));
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& e = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    if (e.head_seen) return length;  // a trailer section after the body
    try {
        switch (e.reader.add_line(std::string_view(data, length))) {
            case HeadReader::Step::More: return length;
            case HeadReader::Step::Final: return e.announce(e.reader.head()) ? length : CURL_WRITEFUNC_ERROR;
            case HeadReader::Step::TooLarge: e.head_too_large = true; return CURL_WRITEFUNC_ERROR;
        }
    } catch (...) {
        e.failure = std::current_exception();
    }
    return CURL_WRITEFUNC_ERROR;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& e = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    try {
        if (!e.head_seen && !e.announce_current()) return CURL_WRITEFUNC_ERROR;
        if (e.body_left) {
            if (length > *e.body_left) {
                e.body_too_large = true;
                return CURL_WRITEFUNC_ERROR;
            }
            *e.body_left -= length;
        }
        if (e.sink.piece(std::string_view(data, length))) return length;
        e.stopped = true;
    } catch (...) {
        e.failure = std::current_exception();
    }
    return CURL_WRITEFUNC_ERROR;
}

// Drives the transfer with waits of at most what the sink allows, so that a stalled server
// still lets it stop (a cancel, or the program quitting) within that time.
CURLcode run(Exchange& e) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    const auto failed = [&e](CURLMcode code) {
        e.multi_failure = curl_multi_strerror(code);
        return CURLE_FAILED_INIT;
    };
    if (const CURLMcode added = curl_multi_add_handle(multi.get(), e.handle); added != CURLM_OK) return failed(added);
    const Attachment attachment{multi.get(), e.handle};
    for (int running = 1;;) {
        if (const CURLMcode done = curl_multi_perform(multi.get(), &running); done != CURLM_OK) return failed(done);
        if (e.failure || e.stopped || e.head_too_large || e.body_too_large) return CURLE_WRITE_ERROR;
        if (running == 0) break;
        const auto wait = e.sink.between_steps();
        if (!wait) {
            e.stopped = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (TRANSFERS.stopping()) {
            e.quitting = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        const auto slice = std::min(*wait, TransferSink::kLongestWait);
        const CURLMcode polled = curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(slice.count()), nullptr);
        if (polled != CURLM_OK) return failed(polled);
    }
    int left = 0;
    for (CURLMsg* message; (message = curl_multi_info_read(multi.get(), &left)) != nullptr;) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    return CURLE_OK;
}

// "Name: value"; "Name;" is how libcurl sends an empty value ("Name:" would remove the field).
std::string header_line(const Header& header) {
    return header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
}

}  // namespace

void init_transfers() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Registered after libcurl's own exit work, so that it runs first.
        static_cast<void>(std::atexit(stop_transfers_at_exit));
    });
}

bool stop_transfers(std::chrono::milliseconds bound) { return TRANSFERS.stop(bound); }

std::size_t running_transfers() { return TRANSFERS.running(); }

TransferEnd transfer(const TransferRequest& request, TransferSink& sink) {
    using Ending = TransferEnd::Ending;
    init_transfers();
    // Declared before everything the transfer holds, so that the place is given up last.
    std::string_view refusal;
    if (!TRANSFERS.enter(refusal)) return {Ending::Refused, std::string(refusal)};
    const Place place;
    std::vector<std::string> lines;
    for (const Header& header : request.headers) lines.push_back(header_line(header));
    if (request.post_body) lines.emplace_back("Expect:");  // no 100-continue round trip before the body
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) return {Ending::NotStarted, {}};
        static_cast<void>(headers.release());
        headers.reset(grown);
    }
    // Declared before the handle that points to them, so that they outlive it.
    char reason[CURL_ERROR_SIZE] = {};  // libcurl's own words for a failure
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return {Ending::NotStarted, {}};

    Exchange exchange{handle.get(), sink};
    exchange.body_left = request.max_body_bytes;
    CURL* h = handle.get();
    const char* protocols = request.https_only ? "https" : "http,https";
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // The caller's Authorization stays with the host and port it was given for.
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is not the server's head.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.post_body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.post_body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (request.user_agent) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent->c_str());
    // An empty list: whatever libcurl can undo; it decodes before the body reaches the sink.
    if (request.decode_content) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (request.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    if (request.stall_limit) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit->count()));
    }
    if (request.proxy) curl_easy_setopt(h, CURLOPT_PROXY, request.proxy->c_str());
    if (!request.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);

    const CURLcode code = run(exchange);
    if (exchange.failure) std::rethrow_exception(exchange.failure);
    if (exchange.stopped) return {Ending::Stopped, {}, exchange.status};
    if (exchange.quitting) return {Ending::Refused, std::string(kQuitting), exchange.status};
    if (exchange.body_too_large) return {Ending::TooLarge, {}, exchange.status};
    if (exchange.head_too_large) {
        return {Ending::NoAnswer, "the answer head is larger than " + std::to_string(HeadReader::kMaxHeadBytes / 1024) + " KiB"};
    }
    if (code == CURLE_OK) {
        // An empty body of an answer whose head did not count as final; the body is over either way.
        if (!exchange.head_seen && !exchange.announce_current()) return {Ending::Stopped, {}, exchange.status};
        return {Ending::BodyEnded, {}, exchange.status};
    }
    std::string words = exchange.multi_failure != nullptr ? exchange.multi_failure
                        : *reason != '\0'               ? reason
                                                         : curl_easy_strerror(code);
    if (exchange.head_seen) return {Ending::BodyFailed, std::move(words), exchange.status};
    switch (code) {
        case CURLE_TOO_MANY_REDIRECTS: return {Ending::TooManyRedirects, std::move(words)};
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return {Ending::BadRequest, std::move(words)};
        default: return {Ending::NoAnswer, std::move(words)};
    }
}

}  // namespace mq::net
