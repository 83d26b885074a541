#pragma once
// The file behind a store: reading it within the bounds for outside JSON (16 MiB, 64 levels),
// replacing it atomically, and keeping an unreadable one aside as "<name>.corrupt-<UTC time>".
// Texts that name a file quote its whole path. Nothing here keeps state; each call may run on
// any thread, and one file is written by one caller at a time.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/json.hpp"

namespace mq {

// What a store's file holds: nothing (no file), a JSON object, or why it cannot be used.
struct StoreFileRead {
    enum class Kind { missing, object, unusable } kind = Kind::missing;
    Json object;
    std::string problem;  // "is not valid JSON: ...", to follow "Store file <path> "
};

StoreFileRead read_store_file(const std::filesystem::path& path);
// What a store file holding `text` holds: a JSON object, or why it cannot be used.
StoreFileRead read_store_text(std::string_view text);

// Writes `object` as the file's whole content: pretty-printed with a two-space indent, keys in
// ascending byte order, through a temporary file renamed over the old one, so a reader (or a
// crash) sees the previous content or the new one, never a part. Content that would be refused
// when read back (past the bounds) is not written. With `set_aside_first`, the unreadable file
// still in place is kept aside before it is replaced; the write fails when it cannot be.
Result<void> write_store_file(const std::filesystem::path& path, const Json& object, bool set_aside_first);

// Moves the unreadable file to "<name>.corrupt-<UTC time>" (with "-2", "-3", ... when that name
// is taken); answers where it went.
Result<std::filesystem::path> set_aside_store_file(const std::filesystem::path& path);

// `path` in double quotes, as the texts about store files name it.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace mq
