#include "tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace mq::testing {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("mock server: ") + what);
}

void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    check(extension != nullptr, "certificate extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by `signer` (itself when `issuer` is null).
X509* make_certificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* common_name, bool authority) {
    static long serial = 1;
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    add_extension(cert, &ctx, NID_subject_key_identifier, "hash");
    if (authority) {
        add_extension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, &ctx, NID_authority_key_identifier, "keyid");
        add_extension(cert, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, &ctx, NID_key_usage, "critical,digitalSignature");
        add_extension(cert, &ctx, NID_ext_key_usage, "serverAuth");
        add_extension(cert, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    }
    check(X509_sign(cert, signer, EVP_sha256()) > 0, "signing a certificate");
    return cert;
}

bool write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
        const int wrote = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
        if (wrote <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

std::string hex(std::size_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%zx", n);
    return buffer;
}

}  // namespace

std::optional<std::string> MockRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return lower(a) == lower(b); })) {
            return value;
        }
    }
    return std::nullopt;
}

TlsMockServer::TlsMockServer(Handler handler) : handler_(std::move(handler)) {
    std::signal(SIGPIPE, SIG_IGN);
    std::string pattern = (std::filesystem::temp_directory_path() / "mq-updater-mock-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "temporary folder");
    folder_ = pattern;
    ca_file_ = folder_ / "ca.pem";

    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* server_key = EVP_EC_gen("P-256");
    check(ca_key && server_key, "key generation");
    X509* ca = make_certificate(ca_key, ca_key, nullptr, "Marrowquill Test Authority", true);
    X509* server = make_certificate(server_key, ca_key, ca, "127.0.0.1", false);
    FILE* out = std::fopen(ca_file_.c_str(), "w");
    check(out != nullptr, "writing the authority");
    PEM_write_X509(out, ca);
    std::fclose(out);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    check(ctx != nullptr, "TLS context");
    check(SSL_CTX_use_certificate(ctx, server) == 1 && SSL_CTX_use_PrivateKey(ctx, server_key) == 1, "server key");
    ssl_ctx_ = ctx;
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);

    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(listen_fd_ >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    check(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(listen_fd_, 16) == 0, "listen");
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

TlsMockServer::~TlsMockServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void TlsMockServer::wait_until_client_leaves(void* ssl, int client) const {
    while (!stop_) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0) continue;
        char byte = 0;
        if (SSL_read(static_cast<SSL*>(ssl), &byte, 1) <= 0) return;
    }
}

void TlsMockServer::trickle_until_client_leaves(void* ssl) const {
    for (int i = 0; i < 300 && !stop_; ++i) {
        if (SSL_write(static_cast<SSL*>(ssl), " ", 1) <= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string TlsMockServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<MockRequest> TlsMockServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TlsMockServer::serve() {
    while (!stop_) {
        pollfd waiting{listen_fd_, POLLIN, 0};
        // Wakes up now and then to notice the stop flag.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        timeval limit{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        answer(client);
        ::close(client);
    }
}

void TlsMockServer::answer(int client) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    MockRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    std::size_t at = line_end + 2;
    while (at < head.size()) {
        const std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        const std::string line = head.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        at = end + 2;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    const MockResponse response = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    if (response.chunk_size > 0) {
        out += "Transfer-Encoding: chunked\r\n";
    } else {
        out += "Content-Length: " + response.content_length.value_or(std::to_string(response.body.size())) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    bool sent = write_all(ssl, out);
    if (response.chunk_size > 0) {
        for (std::size_t i = 0; sent && i < response.body.size(); i += response.chunk_size) {
            const std::string piece = response.body.substr(i, response.chunk_size);
            sent = write_all(ssl, hex(piece.size()) + "\r\n" + piece + "\r\n");
        }
        if (sent && !response.stall) write_all(ssl, "0\r\n\r\n");
    } else if (sent) {
        sent = write_all(ssl, response.body);
    }
    if (sent && response.stall) wait_until_client_leaves(ssl, client);
    if (sent && response.trickle) trickle_until_client_leaves(ssl);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
}

}  // namespace mq::testing
