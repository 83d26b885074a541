#pragma once
// A loopback stand-in for the Responses service: it records every request and answers each
// connection with a script that writes raw bytes, so tests choose split points, pauses and
// broken bodies.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace mq::llm::testing {

using namespace std::chrono_literals;

// How long any test waits for anything before it gives up and fails.
inline constexpr std::chrono::milliseconds kBound = 20s;

struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Every value of the header `name` (any letter case), in the order sent.
    std::vector<std::string> header_values(std::string_view name) const;
};

// Scripts wait here until the test opens it; the wait is bounded so that a failing test ends.
// Holds a script until the test opens it. Copies share one gate: a script captures its copy by
// value, so that a script still waking up after the test body has returned finds it alive.
class Gate {
public:
    void open() const;
    bool wait() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class Connection {
public:
    explicit Connection(int fd) : fd_(fd) {}
    // Sends all bytes as one write; false when the peer is gone.
    bool write(std::string_view bytes);
    // Says nothing until the client closes its end (or the bound passes): true when it did.
    bool wait_until_peer_leaves();

private:
    int fd_;
};

using Script = std::function<void(Connection&, const RecordedRequest&)>;

class MockService {
public:
    MockService();
    ~MockService();
    MockService(const MockService&) = delete;
    MockService& operator=(const MockService&) = delete;

    int port() const { return port_; }
    // The value for OPENAI_BASE_URL.
    std::string base_url() const;
    // Answers every connection accepted from now on; the connection closes when it returns.
    void set_script(Script script);
    std::vector<RecordedRequest> requests() const;

private:
    void accept_loop();
    void serve(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    Script script_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A port on which nothing listens: bound but never listening, so connecting is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port that listens and never accepts. With `full`, its queue of connections is
// taken up first, so a client's connection attempt is never answered; otherwise the kernel
// completes the connection and the client waits for the server's first word.
class SilentPort {
public:
    explicit SilentPort(bool full);
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return port_; }

private:
    int listen_fd_ = -1;
    int filler_fd_ = -1;
    int port_ = 0;
};

// A loopback TLS port with a certificate that signs itself, made at start: clients that check
// certificates refuse every handshake.
class SelfSignedTlsPort {
public:
    SelfSignedTlsPort();
    ~SelfSignedTlsPort();
    SelfSignedTlsPort(const SelfSignedTlsPort&) = delete;
    SelfSignedTlsPort& operator=(const SelfSignedTlsPort&) = delete;
    int port() const { return port_; }

private:
    void accept_loop();

    void* context_ = nullptr;  // SSL_CTX
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};

// "HTTP/1.1 <status> <reason>" with the given headers and "Connection: close".
std::string http_head(int status, std::string_view reason, std::vector<std::string> headers = {});
// A head for an event stream whose body ends when the connection closes.
std::string event_stream_head();
// One "data: " line followed by a blank line.
std::string sse(std::string_view data);
// Writes the pieces in order, each as a write of its own.
Script write_pieces(std::vector<std::string> pieces);

}  // namespace mq::llm::testing
