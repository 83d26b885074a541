#pragma once
// Where the program's resource files (icons/tray.png, ...) are on Linux: beside the executable in
// the build tree, under ../share/marrowquill from an installed executable, else in the data
// folders the desktop names.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mq::linux_backend {

// The folders to look in, in order, for the executable `executable` and the value of
// XDG_DATA_DIRS (unset or empty: the basedir default "/usr/local/share:/usr/share"; relative
// entries are skipped, as the basedir rules say).
std::vector<std::filesystem::path> resource_folders(const std::filesystem::path& executable,
                                                    std::optional<std::string_view> xdg_data_dirs);

// `relative` in the first of `folders` that holds it as a file, or an error naming every place
// looked at.
Result<std::filesystem::path> find_resource(const std::vector<std::filesystem::path>& folders,
                                            const std::filesystem::path& relative);

// The same for this process: its executable and its environment.
Result<std::filesystem::path> find_own_resource(const std::filesystem::path& relative);

}  // namespace mq::linux_backend
