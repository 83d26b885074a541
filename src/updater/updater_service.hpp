#pragma once
// The platform service "updater": "check", "download", "install" and "download_and_install".
//
//   check {allowDowngrades?, headers?: [[name, value]...], timeout? (ms), proxy?, target?}
//     answers the update metadata {rid, currentVersion, version, date, body, rawJson} or null
//   download {rid, onEvent, headers?, timeout?}
//     downloads and verifies the package, keeps it with the update; answers null
//   install {rid}
//     installs the package kept by "download"; answers null
//   download_and_install {rid, onEvent, headers?, timeout?}
//     both in one; answers null once the new executable is in place
//
// Progress goes to the `onEvent` channel as {"event":"Started","data":{"contentLength":n|null}},
// {"event":"Progress","data":{"chunkLength":n}} and {"event":"Finished"}. Installing replaces
// the executable and returns; the page restarts the program.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "context/app_context.hpp"
#include "framework/service.hpp"
#include "updater/http_client.hpp"
#include "updater/update_source.hpp"
#include "updater/updater.hpp"

namespace mq::updater {

// The updates "check" found and the packages "download" kept, shared with the running tasks.
struct UpdaterState;

class UpdaterService final : public Service {
public:
    struct Options {
        // Taken from the application's configuration and package information when absent.
        std::optional<context::UpdaterSettings> settings;
        std::optional<std::string> current_version;
        // Trust anchors for TLS in place of the system's (a PEM file); empty for the system's.
        std::string ca_file;
        // How long the update service may stay silent before a check or download fails.
        std::chrono::seconds stall_limit = kStallLimit;
        // How long a whole check may take.
        std::chrono::milliseconds check_limit = kUpdateCheckLimit;
        CheckClock check_clock = std::chrono::steady_clock::now;
        // The file an update replaces; empty for the desktop's program_path().
        std::filesystem::path install_path;
        // The package manager's file lists: a copy they name never replaces itself.
        std::filesystem::path dpkg_info = std::string(kDpkgInfo);
    };

    UpdaterService();
    explicit UpdaterService(Options options);
    ~UpdaterService() override;

    std::string_view id() const override { return "updater"; }
    Result<void> init(const AppHandle& app) override;
    void handle(std::string_view command, const CommandInvocation& invocation) override;

private:
    Options options_;
    std::shared_ptr<UpdaterState> state_;
};

}  // namespace mq::updater
