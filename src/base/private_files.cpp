#include "base/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace mq {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::generic_category().message(errno); }

Result<void> make_private(const fs::path& folder) {
    if (::chmod(folder.c_str(), static_cast<mode_t>(kPrivateFolder)) == 0) return {};
    return fail("Failed to make the folder \"" + folder.string() + "\" private: " + errno_text());
}

}  // namespace

Result<void> create_private_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return make_private(folder);
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (!fs::exists(folder.parent_path(), ec)) {
            if (auto above = create_private_folder(folder.parent_path()); !above) return above;
        }
    }
    // chmod, since mkdir's mode is cut by the umask.
    if (::mkdir(folder.c_str(), static_cast<mode_t>(kPrivateFolder)) != 0) {
        // Made by another thread meanwhile is fine; anything else in its place is not.
        const int failure = errno;
        if (failure != EEXIST || !fs::is_directory(folder, ec)) {
            return fail("Failed to create the folder \"" + folder.string() + "\": " +
                        std::generic_category().message(failure));
        }
    }
    return make_private(folder);
}

Result<void> make_private_below(const fs::path& folder) {
    std::error_code ec;
    Result<void> outcome;
    auto walk = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return fail("Failed to make the folder \"" + folder.string() + "\" private: " + ec.message());
    for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto type = it->symlink_status(ec).type();
        if (ec || (type != fs::file_type::directory && type != fs::file_type::regular)) continue;
        const auto wanted = type == fs::file_type::directory ? kPrivateFolder : kPrivateFile;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || (info.st_mode & 07777) == static_cast<mode_t>(wanted)) continue;
        if (::chmod(it->path().c_str(), static_cast<mode_t>(wanted)) != 0 && outcome) {
            outcome = fail("Failed to make \"" + it->path().string() + "\" private: " + errno_text());
        }
    }
    if (ec && outcome) outcome = fail("Failed to make the folder \"" + folder.string() + "\" private: " + ec.message());
    return outcome;
}

Result<int> create_private_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(kPrivateFile));
    if (fd < 0) return fail(errno_text());
    if (::fchmod(fd, static_cast<mode_t>(kPrivateFile)) != 0) {
        std::string why = errno_text();
        ::close(fd);
        ::unlink(file.c_str());
        return fail(why);
    }
    return fd;
}

}  // namespace mq
