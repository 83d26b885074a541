#pragma once
// A downloaded update package on disk, never whole in memory. The file is made in a folder of
// the caller's choice (beside the executable it will replace) and unlinked at once: only this
// process can reach it, and it goes away with the object or the process. Once written it is
// read through a read-only mapping, so checking the signature and installing see the same bytes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.hpp"

namespace mq::updater {

class PackageFile {
public:
    static Result<PackageFile> create(const std::filesystem::path& folder);
    PackageFile(PackageFile&& other) noexcept;
    PackageFile& operator=(PackageFile&&) = delete;
    PackageFile(const PackageFile&) = delete;
    ~PackageFile();

    Result<void> append(std::string_view piece);
    std::uint64_t size() const { return size_; }
    // Ends writing and maps the file; bytes() is valid from then on.
    Result<void> finish();
    std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(map_), map_ ? size_ : 0}; }

private:
    explicit PackageFile(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) {}
    Error failure(int error) const;

    int fd_ = -1;
    std::filesystem::path folder_;
    std::uint64_t size_ = 0;
    void* map_ = nullptr;
};

}  // namespace mq::updater
