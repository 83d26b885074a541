#pragma once
// One HTTP exchange over libcurl, a new handle each time: the final answer head reported once,
// then the body piece by piece. It is driven in steps, so the sink can stop it while the
// server is silent. At most kMaxTransfers run at once, and quitting stops them all.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/bounds.hpp"
#include "net/headers.hpp"

namespace mq::net {

// Sets libcurl up once per process, and registers the exit work that stops every transfer
// before libcurl's own goes; every transfer does so first. Exit work that has to run before
// that is registered after calling this.
void init_transfers();

// Stops every running transfer (each ends as Refused) and refuses new ones from now on; waits
// up to `bound` for them to let go of their connections. False when some were still running.
bool stop_transfers(std::chrono::milliseconds bound);
// Transfers started and not yet ended.
std::size_t running_transfers();

// Why a transfer was refused or ended by the program rather than by the exchange.
inline constexpr std::string_view kTooManyTransfers = "too many requests are running at once";
inline constexpr std::string_view kQuitting = "the program is quitting";

class TransferSink {
public:
    virtual ~TransferSink() = default;
    // The final answer's head; called once, before any piece. False stops the transfer.
    virtual bool head(const ResponseHead& head) = 0;
    // One piece of the (decoded) body; false stops the transfer.
    virtual bool piece(std::string_view bytes) = 0;
    // Called after every step of the exchange, and at least every kLongestWait while it waits
    // on the server: how long it may wait before calling again, or nothing to stop.
    virtual std::optional<std::chrono::milliseconds> between_steps() { return kLongestWait; }

    static constexpr std::chrono::milliseconds kLongestWait = kCancelNotice;
};

struct TransferRequest {
    std::string url;
    // Checked by the caller (is_valid_header_name/value). An Authorization among them goes only
    // to the host and port of `url`, never to another one a redirect leads to.
    std::vector<Header> headers;
    std::optional<std::string> post_body;  // a POST of these bytes; a GET when none
    std::optional<std::string> user_agent;
    bool https_only = false;      // for the address and every redirect; else http and https
    bool decode_content = false;  // offer every compression libcurl can undo, and undo it
    // The most body bytes handed to the sink, counted after decoding; past it the transfer ends
    // as TooLarge. None: only the sink bounds what it reads.
    std::optional<std::size_t> max_body_bytes;
    std::optional<std::chrono::milliseconds> timeout;  // for the whole exchange; none: no limit
    // Ends an exchange once it has moved less than a byte a second for this long, waiting for
    // the answer included; none: a silent server is waited for without end.
    std::optional<std::chrono::seconds> stall_limit;
    std::optional<std::string> proxy;                  // none: libcurl's own choice
    std::string ca_file;  // trust anchors in place of the system's; empty for the system's
};

struct TransferEnd {
    enum class Ending {
        NotStarted,        // the client could not be set up
        BadRequest,        // the address is malformed, or its protocol is not spoken
        TooManyRedirects,  // more than 10
        NoAnswer,          // no final head: connecting, TLS or the exchange failed
        BodyFailed,        // the body broke off after the head
        BodyEnded,         // the whole body was read
        TooLarge,          // the body went past `max_body_bytes`
        Stopped,           // the sink stopped the transfer
        Refused,           // kMaxTransfers were running, or the program is quitting: see `reason`
    };
    Ending ending;
    std::string reason;  // libcurl's words, for the failures
    long status = 0;     // the final answer's, once its head arrived
};

// Blocks until the exchange ends; the sink runs on the calling thread, and what it throws is
// thrown from here once libcurl has returned.
TransferEnd transfer(const TransferRequest& request, TransferSink& sink);

}  // namespace mq::net
