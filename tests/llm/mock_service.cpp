#include "mock_service.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace mq::llm::testing {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int bound_loopback_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Reads one request: head up to the blank line, then Content-Length bytes of body.
bool read_request(int fd, RecordedRequest& request) {
    std::string data;
    char buffer[16384];
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    std::string_view head(data.data(), head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const std::size_t sp1 = request_line.find(' ');
    const std::size_t sp2 = request_line.find(' ', sp1 + 1);
    request.method = std::string(request_line.substr(0, sp1));
    request.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::size_t content_length = 0;
    while (line_end != std::string_view::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        if (same_name(line.substr(0, colon), "content-length")) content_length = std::stoul(std::string(value));
    }
    request.body = data.substr(head_end + 4);
    while (request.body.size() < content_length) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        request.body.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

std::vector<std::string> RecordedRequest::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) values.push_back(value);
    }
    return values;
}

void Gate::open() const {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
}

bool Gate::wait() const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, kBound, [&] { return state_->open; });
}

bool Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool Connection::wait_until_peer_leaves() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got == 0) return true;
        if (got < 0) return errno == ECONNRESET;
    }
}

SilentPort::SilentPort(bool full) {
    listen_fd_ = bound_loopback_socket(port_);
    if (::listen(listen_fd_, full ? 0 : 512) != 0) throw std::runtime_error("listen failed");
    if (!full) return;
    // A backlog of 0 still queues one connection: this one, so that later attempts go unanswered.
    filler_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (::connect(filler_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect failed");
}

SilentPort::~SilentPort() {
    if (filler_fd_ >= 0) ::close(filler_fd_);
    ::close(listen_fd_);
}

MockService::MockService() {
    listen_fd_ = bound_loopback_socket(port_);
    if (::listen(listen_fd_, 512) != 0) throw std::runtime_error("listen failed");
    acceptor_ = std::thread([this] { accept_loop(); });
}

MockService::~MockService() {
    ::shutdown(listen_fd_, SHUT_RDWR);  // wakes the blocked accept
    acceptor_.join();
    ::close(listen_fd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
}

std::string MockService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

void MockService::set_script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<RecordedRequest> MockService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void MockService::accept_loop() {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void MockService::serve(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const timeval bound{static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(kBound).count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    RecordedRequest request;
    if (read_request(fd, request)) {
        Script script;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            script = script_;
        }
        Connection connection(fd);
        if (script) script(connection, request);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

SelfSignedTlsPort::SelfSignedTlsPort() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (key == nullptr || certificate == nullptr || context == nullptr) throw std::runtime_error("TLS set-up failed");
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    const bool made = X509_sign(certificate, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(context, certificate) == 1 &&
                      SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    context_ = context;
    if (!made) throw std::runtime_error("TLS certificate failed");
    listen_fd_ = bound_loopback_socket(port_);
    if (::listen(listen_fd_, 16) != 0) throw std::runtime_error("listen failed");
    acceptor_ = std::thread([this] { accept_loop(); });
}

SelfSignedTlsPort::~SelfSignedTlsPort() {
    ::shutdown(listen_fd_, SHUT_RDWR);  // ends the accept loop
    acceptor_.join();
    ::close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void SelfSignedTlsPort::accept_loop() {
    for (int fd; (fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        const timeval bound{static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(kBound).count()), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(ssl, fd);
        SSL_accept(ssl);  // the client gives up on the certificate
        SSL_free(ssl);
        ::close(fd);
    }
}

RefusingPort::RefusingPort() { fd_ = bound_loopback_socket(port_); }

RefusingPort::~RefusingPort() { ::close(fd_); }

std::string http_head(int status, std::string_view reason, std::vector<std::string> headers) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const auto& header : headers) head += header + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

std::string event_stream_head() { return http_head(200, "OK", {"Content-Type: text/event-stream"}); }

std::string sse(std::string_view data) { return "data: " + std::string(data) + "\n\n"; }

Script write_pieces(std::vector<std::string> pieces) {
    return [pieces = std::move(pieces)](Connection& connection, const RecordedRequest&) {
        for (const auto& piece : pieces) {
            if (!connection.write(piece)) return;
        }
    };
}

}  // namespace mq::llm::testing
