#pragma once
// A loopback HTTPS server for the updater tests, with a certificate authority made at start.
// Requests are answered one at a time by a handler; every request is recorded.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mq::testing {

struct MockRequest {
    std::string method;
    std::string target;  // path and query
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of a header, by name in any letter case.
    std::optional<std::string> header(std::string_view name) const;
    std::string path() const { return target.substr(0, target.find('?')); }
};

struct MockResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sent with chunked transfer coding (no Content-Length) in pieces of this size.
    std::size_t chunk_size = 0;
    // Sent in place of the real Content-Length when set.
    std::optional<std::string> content_length;
    // After the head and the body given, the server says nothing more until the client leaves.
    bool stall = false;
    // After the head and the body given, the server sends a blank every 100 ms until the client
    // leaves, for 30 s at most: never silent long enough for a stall limit.
    bool trickle = false;
};

class TlsMockServer {
public:
    using Handler = std::function<MockResponse(const MockRequest&)>;

    explicit TlsMockServer(Handler handler);
    ~TlsMockServer();
    TlsMockServer(const TlsMockServer&) = delete;
    TlsMockServer& operator=(const TlsMockServer&) = delete;

    // "https://127.0.0.1:<port>"
    std::string base_url() const;
    // The authority's certificate (PEM) that the server's certificate chains to.
    std::string ca_file() const { return ca_file_.string(); }
    std::vector<MockRequest> requests() const;

private:
    void serve();
    void answer(int client);
    void wait_until_client_leaves(void* ssl, int client) const;
    void trickle_until_client_leaves(void* ssl) const;

    Handler handler_;
    std::filesystem::path folder_;
    std::filesystem::path ca_file_;
    void* ssl_ctx_ = nullptr;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<MockRequest> requests_;
    std::thread thread_;
};

}  // namespace mq::testing
