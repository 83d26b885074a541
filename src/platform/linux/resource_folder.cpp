#include "platform/linux/resource_folder.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/linux/program_path.hpp"

namespace mq::linux_backend {

namespace {

constexpr std::string_view kFolderName = "marrowquill";
constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";

}  // namespace

std::vector<std::filesystem::path> resource_folders(const std::filesystem::path& executable,
                                                    std::optional<std::string_view> xdg_data_dirs) {
    const auto bin = executable.parent_path();
    std::vector<std::filesystem::path> folders{bin, (bin.parent_path() / "share" / kFolderName).lexically_normal()};
    std::string_view dirs = xdg_data_dirs && !xdg_data_dirs->empty() ? *xdg_data_dirs : kDefaultDataDirs;
    while (!dirs.empty()) {
        auto end = dirs.find(':');
        std::filesystem::path dir(dirs.substr(0, end));
        dirs = end == std::string_view::npos ? std::string_view{} : dirs.substr(end + 1);
        if (!dir.is_absolute()) continue;
        auto folder = (dir / kFolderName).lexically_normal();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

Result<std::filesystem::path> find_resource(const std::vector<std::filesystem::path>& folders,
                                            const std::filesystem::path& relative) {
    std::string looked;
    for (const auto& folder : folders) {
        auto file = folder / relative;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return file;
        looked += (looked.empty() ? "" : ", ") + file.string();
    }
    return fail("cannot find the resource file " + relative.string() + "; looked for " + looked);
}

Result<std::filesystem::path> find_own_resource(const std::filesystem::path& relative) {
    // The resources travel with the executable, also inside an AppImage's mount.
    auto executable = running_executable_path();
    if (!executable) return Error{executable.error()};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    return find_resource(
        resource_folders(executable.value(), dirs ? std::optional<std::string_view>(dirs) : std::nullopt), relative);
}

}  // namespace mq::linux_backend
