#include "updater/linux_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "updater/updater.hpp"
#include "updater/windows_installer.hpp"
#include "updater/zip_extract.hpp"

namespace mq::updater {

namespace {

Error write_failure(const std::filesystem::path& target, int error) {
    return Error{"Failed to write the update beside " + target.string() + ": " + std::strerror(error)};
}

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("Failed to read the extracted update " + path.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail("Failed to read the extracted update " + path.string());
    return bytes;
}

}  // namespace

bool is_linux_executable(std::span<const std::uint8_t> bytes) {
    // e_ident: magic, ELFCLASS64, ELFDATA2LSB; e_machine (offset 18, little-endian) EM_X86_64.
    return bytes.size() >= 64 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F' &&
           bytes[4] == 2 && bytes[5] == 1 && bytes[18] == 62 && bytes[19] == 0;
}

Result<std::vector<std::uint8_t>> executable_from_package(std::span<const std::uint8_t> package) {
    if (is_linux_executable(package)) return std::vector<std::uint8_t>(package.begin(), package.end());
    if (!is_zip_archive(package)) return fail(std::string(kNotAnExecutable));
    auto folder = PrivateFolder::create();
    if (!folder) return Error{folder.error()};
    // What it unpacks to is bounded like a download.
    auto files = extract_zip(package, folder.value().path(), kMaxPackageBytes);
    if (!files) return Error{files.error()};
    for (const auto& file : files.value()) {
        auto bytes = read_file(file.path);
        if (!bytes) return Error{bytes.error()};
        if (is_linux_executable(bytes.value())) return bytes;
    }
    return fail(std::string(kNoExecutableInArchive));
}

Result<void> replace_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    mode_t mode = 0755;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) return fail("Failed to install the update: " + target.string() + " is no file");
        mode = (existing.st_mode & 07777) | S_IXUSR;
    }

    std::string temp = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return write_failure(target, errno);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return write_failure(target, error);
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return abandon(wrote < 0 ? errno : EIO);
        done += static_cast<std::size_t>(wrote);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return write_failure(target, error);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return Error{"Failed to replace " + target.string() + ": " + std::strerror(error)};
    }
    // The rename is durable once the folder is on disk too.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<void> install_linux_package(std::span<const std::uint8_t> package, const std::filesystem::path& target) {
    auto executable = executable_from_package(package);
    if (!executable) return Error{executable.error()};
    return replace_file_atomically(target, executable.value());
}

}  // namespace mq::updater
