#pragma once
// The update protocol: asking the update service for a release and downloading its package.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/json.hpp"
#include "base/result.hpp"
#include "updater/http_client.hpp"
#include "updater/manifest.hpp"
#include "updater/package_file.hpp"

namespace mq::updater {

inline constexpr std::string_view kTarget = "linux";
inline constexpr std::string_view kArch = "x86_64";
// A package declared or found to be larger is refused.
inline constexpr std::uint64_t kMaxPackageBytes = 1024ull * 1024 * 1024;
inline constexpr std::string_view kPackageTooLarge = "The update package is larger than 1 GiB";

using CheckClock = std::function<std::chrono::steady_clock::time_point()>;

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // address templates
    std::string pubkey;
    std::string current_version;  // as configured, e.g. "1.1.1"
    std::string target = std::string(kTarget);
    std::string arch = std::string(kArch);
    std::string ca_file;  // trust anchors in place of the system's; empty for the system's
    std::chrono::seconds stall_limit = kStallLimit;
    // The whole check, over every endpoint, manifests read included; a page's timeout can only
    // make it shorter.
    std::chrono::milliseconds check_limit = kUpdateCheckLimit;
    // What `check_limit` is measured on.
    CheckClock clock = std::chrono::steady_clock::now;
};

struct CheckOptions {
    bool allow_downgrades = false;
    std::vector<HttpHeader> headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::optional<std::string> target;  // a platform key in place of target-arch
};

struct FoundUpdate {
    std::string current_version;
    SemVer version;
    std::optional<DateTime> date;
    std::optional<std::string> notes;
    OrderedJson raw_json;
    PackageRef package;
    // Kept from the check for the download.
    std::vector<HttpHeader> headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
};

struct DownloadOptions {
    std::vector<HttpHeader> headers;  // added to the check's, replacing those of the same name
    std::optional<std::chrono::milliseconds> timeout;
};

std::string user_agent(std::string_view version);

// Nothing when there is no update (204, or no newer release).
Result<std::optional<FoundUpdate>> check_for_update(const UpdaterConfig& config, const CheckOptions& options);

// {rid, currentVersion, version, date, body, rawJson}, the answer the page receives.
OrderedJson update_metadata(std::uint32_t rid, const FoundUpdate& update);

// Downloads the package into a private file in `folder`, reporting "Started", "Progress" and
// "Finished" to `progress`, then checks its signature from the file. A Content-Length past
// kMaxPackageBytes is refused before the body. Only a verified package is answered.
using ProgressSink = std::function<void(const OrderedJson& message)>;
Result<PackageFile> download_update(const UpdaterConfig& config, const FoundUpdate& update, const DownloadOptions& options,
                                    const ProgressSink& progress, const std::filesystem::path& folder);

}  // namespace mq::updater
