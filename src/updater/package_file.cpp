#include "updater/package_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mq::updater {

Result<PackageFile> PackageFile::create(const std::filesystem::path& folder) {
    // mkstemp makes the file 0600; unlinking it at once leaves nothing for others to open.
    std::string name = (folder / ".marrowquill-download-XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fail("Failed to store the update in " + folder.string() + ": " + std::strerror(errno));
    ::unlink(name.c_str());
    return PackageFile(fd, folder);
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : fd_(other.fd_), folder_(std::move(other.folder_)), size_(other.size_), map_(other.map_) {
    other.fd_ = -1;
    other.map_ = nullptr;
}

PackageFile::~PackageFile() {
    if (map_ != nullptr) ::munmap(map_, size_);
    if (fd_ >= 0) ::close(fd_);
}

Error PackageFile::failure(int error) const {
    return Error{"Failed to store the update in " + folder_.string() + ": " + std::strerror(error)};
}

Result<void> PackageFile::append(std::string_view piece) {
    while (!piece.empty()) {
        const ssize_t wrote = ::write(fd_, piece.data(), piece.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return failure(wrote < 0 ? errno : EIO);
        piece.remove_prefix(static_cast<std::size_t>(wrote));
        size_ += static_cast<std::uint64_t>(wrote);
    }
    return {};
}

Result<void> PackageFile::finish() {
    if (size_ == 0 || map_ != nullptr) return {};  // an empty file has nothing to map
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapped == MAP_FAILED) return failure(errno);
    map_ = mapped;
    return {};
}

}  // namespace mq::updater
