#include "connect_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace mq::testing {

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

ConnectProxy::ConnectProxy() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 8) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("proxy: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ConnectProxy::~ConnectProxy() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ConnectProxy::serve() {
    while (!stop_) {
        pollfd waiting{listen_fd_, POLLIN, 0};
        // Wakes up now and then to notice the stop flag.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        tunnel(client);
        ::close(client);
    }
}

// Reads "CONNECT 127.0.0.1:<port> ...", answers 200 and carries bytes both ways until a side
// closes (or the proxy stops).
void ConnectProxy::tunnel(int client) {
    std::string head;
    char buffer[16 * 1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0) {
            if (stop_) return;
            continue;
        }
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t colon = head.find(':');
    if (!head.starts_with("CONNECT 127.0.0.1:") || colon == std::string::npos) return;
    const int server = connect_loopback(std::stoi(head.substr(colon + 1)));
    if (server < 0) return;
    ++tunnels_;
    const std::string established = "HTTP/1.1 200 Connection established\r\nX-Proxy: tunnel\r\n\r\n";
    bool open = write_all(client, established.data(), established.size());
    while (open && !stop_) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(ends, 2, 50) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t got = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
            open = got > 0 && write_all(ends[1 - i].fd, buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(server);
}

}  // namespace mq::testing
