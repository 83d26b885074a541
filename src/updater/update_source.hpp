#pragma once
// Whether this copy may replace its own executable with an update. A copy that a package manager
// installed must not (the manager owns the file and would undo the change at its next upgrade),
// nor can one whose folder this user cannot write; their updates come from elsewhere.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mq::updater {

inline constexpr std::string_view kDpkgInfo = "/var/lib/dpkg/info";
inline constexpr std::string_view kFromPackageManager = "Updates for this copy come from the system's package manager.";

// Whether a package's file list in `dpkg_info` names `executable`, under any of its names.
bool installed_by_dpkg(const std::filesystem::path& executable, const std::filesystem::path& dpkg_info);

// None when this user can replace `executable` with an update; else where its updates come from,
// in the words the update screens show.
std::optional<std::string> updates_from_elsewhere(const std::filesystem::path& executable,
                                                  const std::filesystem::path& dpkg_info);

}  // namespace mq::updater
