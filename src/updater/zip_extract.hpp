#pragma once
// Safe extraction of a ZIP package: every entry lands inside the given folder or nothing does.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mq::updater {

// The relative path an entry name stands for, or nothing when it would leave the folder
// (absolute, "..", backslashes, empty).
std::optional<std::filesystem::path> safe_entry_path(std::string_view name);

struct ExtractedFile {
    std::string name;             // as the archive names it
    std::filesystem::path path;   // where it was written
};

// Extracts every entry into `folder` (which must exist and be ours); links and entries that
// leave the folder are refused before anything is written, and so is an archive whose entries
// declare more than `max_bytes` in all (a small archive can unpack to a full disk); since a
// declared size can lie, extraction also stops once the files would hold more. Files in archive
// order.
Result<std::vector<ExtractedFile>> extract_zip(std::span<const std::uint8_t> archive,
                                               const std::filesystem::path& folder, std::uint64_t max_bytes);

// A fresh folder only this user can enter, under the temporary folder; removed with the object.
class PrivateFolder {
public:
    static Result<PrivateFolder> create();
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    ~PrivateFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace mq::updater
