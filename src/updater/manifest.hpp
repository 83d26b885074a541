#pragma once
// The release manifest the update service answers with, and the choice of package.
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"
#include "base/result.hpp"
#include "updater/rfc3339.hpp"
#include "updater/semver.hpp"

namespace mq::updater {

inline constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";

struct PackageRef {
    std::string url;
    std::string signature;
};

struct ReleaseManifest {
    SemVer version;
    std::optional<std::string> notes;
    std::optional<DateTime> pub_date;
    // Entries by platform key, as received; read only for the key that is asked for.
    std::optional<OrderedJson> platforms;
    // The package for every platform when there is no `platforms` object.
    std::optional<PackageRef> package;
};

// Members not described here are ignored; null counts as absent.
Result<ReleaseManifest> read_release_manifest(const OrderedJson& manifest);

// The package for `platform_key` (e.g. "linux-x86_64").
Result<PackageRef> package_for(const ReleaseManifest& manifest, std::string_view platform_key);

}  // namespace mq::updater
