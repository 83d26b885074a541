// A loopback HTTPS update service for the end-to-end run: one release, "2.0.0", whose package is
// the file given, signed with a key made at start. Until the file "offer" appears in the state
// folder the release address answers 204 (no update), so a test decides when a release exists.
// Every request is printed on standard output as "<method> <target> x-channel=<value>".
//
// Usage: mq_e2e_config_update_mock STATE_DIR PACKAGE
// Writes into STATE_DIR: "endpoint" (the release address), "ca.pem", "pubkey", then "ready".
// Runs until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "updater/signing_key.hpp"
#include "updater/tls_server.hpp"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
    const fs::path partial = path.string() + ".partial";
    std::ofstream(partial, std::ios::binary) << text;
    fs::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: mq_e2e_config_update_mock STATE_DIR PACKAGE\n", stderr);
        return 2;
    }
    const fs::path state = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read the package %s\n", argv[2]);
        return 2;
    }
    const std::string package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Ended by a signal, taken synchronously so that the server's destructor cleans up.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const mq::testing::SigningKey key;
    const std::string signature = key.sign(package);
    std::string base;
    mq::testing::TlsMockServer server([&](const mq::testing::MockRequest& request) {
        std::printf("%s %s x-channel=%s\n", request.method.c_str(), request.target.c_str(),
                    request.header("X-Channel").value_or("").c_str());
        std::fflush(stdout);
        mq::testing::MockResponse response;
        if (request.path() == "/release") {
            if (!fs::exists(state / "offer")) {
                response.status = 204;
                response.reason = "No Content";
                return response;
            }
            nlohmann::json manifest = {
                {"version", "2.0.0"},
                {"notes", "Marrowquill 2.0.0 brings **faster drafts**.\n\n- Prompts open from the tray"},
                {"pub_date", "2024-05-01T12:00:00Z"},
                {"platforms", {{"linux-x86_64", {{"url", base + "/package.bin"}, {"signature", signature}}}}},
            };
            response.headers.emplace_back("Content-Type", "application/json");
            response.body = manifest.dump();
        } else if (request.path() == "/package.bin") {
            response.headers.emplace_back("Content-Type", "application/octet-stream");
            response.body = package;
        } else {
            response.status = 404;
            response.reason = "Not Found";
        }
        return response;
    });
    base = server.base_url();

    fs::copy_file(server.ca_file(), state / "ca.pem", fs::copy_options::overwrite_existing);
    write_file(state / "pubkey", key.public_key_base64());
    write_file(state / "endpoint", base + "/release");
    write_file(state / "ready", "");

    int received = 0;
    sigwait(&stop_signals, &received);
    return 0;
}
