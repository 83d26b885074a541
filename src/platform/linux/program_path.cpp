#include "platform/linux/program_path.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <system_error>

namespace mq::linux_backend {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.lexically_normal();
    auto f = folder.lexically_normal();
    auto [folder_end, path_at] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    if (folder_end == f.end()) return true;
    // "/tmp/.mount_x/" normalises to a trailing empty part.
    return std::next(folder_end) == f.end() && folder_end->empty();
}

std::optional<std::string_view> environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

}  // namespace

std::filesystem::path program_path_from(std::string_view exe_link, std::optional<std::string_view> appimage,
                                        std::optional<std::string_view> appdir) {
    if (exe_link.ends_with(kDeletedMark)) exe_link.remove_suffix(kDeletedMark.size());
    std::filesystem::path executable(exe_link);
    if (appimage && appdir && !appimage->empty() && !appdir->empty() && is_within(executable, *appdir)) {
        return std::filesystem::path(*appimage);
    }
    return executable;
}

namespace {

Result<std::string> exe_link() {
    std::error_code ec;
    auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("Failed to find the running executable: " + ec.message());
    return link.string();
}

}  // namespace

Result<std::filesystem::path> running_program_path() {
    auto link = exe_link();
    if (!link) return Error{link.error()};
    return program_path_from(link.value(), environment("APPIMAGE"), environment("APPDIR"));
}

Result<std::filesystem::path> running_executable_path() {
    auto link = exe_link();
    if (!link) return Error{link.error()};
    return program_path_from(link.value(), std::nullopt, std::nullopt);
}

}  // namespace mq::linux_backend
