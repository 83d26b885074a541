#include "platform/linux/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/log.hpp"
#include "base/private_files.hpp"

namespace mq::linux_backend {

namespace fs = std::filesystem;

Result<DataFolderLock> DataFolderLock::take(const fs::path& folder) {
    const std::string named = "the data folder \"" + folder.string() + "\"";
    if (auto created = create_private_folder(folder); !created) return Error{created.error()};
    const fs::path file = folder / kFileName;
    // Close-on-exec: a program this copy starts (a restart above all) must not hold it.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(kPrivateFile));
    if (fd < 0) {
        return fail("Failed to lock " + named + ": cannot open \"" + file.string() + "\": " +
                    std::generic_category().message(errno));
    }
    DataFolderLock lock(fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            return fail("Failed to start: another copy of the program is running on " + named +
                        " and could not be asked to show itself; quit it first");
        }
        return fail("Failed to lock " + named + ": " + std::generic_category().message(errno));
    }
    // Only the holder changes what the folder holds; a failure here leaves the program running.
    if (auto made = make_private_below(folder); !made) print_failure(made.error());
    return lock;
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void DataFolderLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor gives the lock up
    fd_ = -1;
}

}  // namespace mq::linux_backend
