#pragma once
// Semantic versions: reading, writing and precedence (major, minor, patch, pre-release, build).
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mq::updater {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // dot-separated identifiers, empty when there is none
    std::string build;  // dot-separated identifiers, empty when there is none

    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    friend bool operator==(const SemVer& a, const SemVer& b) = default;
};

// Strict reading: "1.2.3", "1.2.3-beta.1+build.5"; no leading zeros, no blanks.
Result<SemVer> parse_semver(std::string_view text);
std::string to_string(const SemVer& version);

// Whether a release counts as an update of the running version. With downgrades allowed any
// different version does; otherwise only a greater one.
bool is_update(const SemVer& release, const SemVer& current, bool allow_downgrades);

}  // namespace mq::updater
