#include "updater/update_source.hpp"

#include <unistd.h>

#include <fstream>
#include <system_error>

namespace mq::updater {

namespace {

std::filesystem::path same_file(const std::filesystem::path& path) {
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved;
}

bool lists(const std::filesystem::path& list, const std::string& file_name, const std::filesystem::path& executable) {
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        // Only a line with the same file name can be the same file; only those are resolved
        // (merged /bin and /usr/bin, links in the path).
        if (!line.ends_with("/" + file_name)) continue;
        if (line == executable.native() || same_file(line) == executable) return true;
    }
    return false;
}

}  // namespace

bool installed_by_dpkg(const std::filesystem::path& executable, const std::filesystem::path& dpkg_info) {
    const auto resolved = same_file(executable);
    const std::string file_name = resolved.filename().string();
    if (file_name.empty()) return false;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dpkg_info, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".list" && lists(it->path(), file_name, resolved)) return true;
    }
    return false;
}

std::optional<std::string> updates_from_elsewhere(const std::filesystem::path& executable,
                                                  const std::filesystem::path& dpkg_info) {
    if (installed_by_dpkg(executable, dpkg_info)) return std::string(kFromPackageManager);
    // An update is renamed over the executable, so its folder must take a new file.
    const auto folder = same_file(executable).parent_path();
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "Updates for this copy come from whoever installed it: this user cannot replace " + executable.string() + ".";
    }
    return std::nullopt;
}

}  // namespace mq::updater
