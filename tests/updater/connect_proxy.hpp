#pragma once
// A loopback HTTP proxy that only tunnels (CONNECT), one connection at a time, for the tests
// that send the updater's requests through a proxy.
#include <atomic>
#include <string>
#include <thread>

namespace mq::testing {

class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    // "http://127.0.0.1:<port>"
    std::string url() const;
    int tunnels() const { return tunnels_; }

private:
    void serve();
    void tunnel(int client);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> tunnels_{0};
    std::thread thread_;
};

}  // namespace mq::testing
