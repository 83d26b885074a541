#pragma once
// At most one copy of the program uses one data folder: each copy holds a lock on a file in it
// for its whole life, whatever the session bus does. Two copies writing one store file would
// each write their whole content over the other's.
#include <filesystem>

#include "base/result.hpp"

namespace mq::linux_backend {

class DataFolderLock {
public:
    // The lock file inside the data folder (a name no store may take).
    static constexpr const char* kFileName = ".lock";

    // Creates the data folder (private), takes its lock and makes what the folder holds private
    // (an earlier version left it readable by others). Fails with a "Failed to " text naming
    // the folder when another copy holds it, or when it cannot be taken.
    static Result<DataFolderLock> take(const std::filesystem::path& folder);

    DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock() { release(); }

    // Gives the folder up, for a copy started after this one (a restart).
    void release();

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace mq::linux_backend
