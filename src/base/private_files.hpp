#pragma once
// The user's data is private to the user whatever the umask: folders 0700, files 0600, the
// modes set on the file itself rather than asked of the umask.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace mq {

inline constexpr std::filesystem::perms kPrivateFolder = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFile =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates `folder` and every missing folder above it as private folders; an existing `folder`
// is made private too (an earlier version may have made it readable by others). Fails with a
// "Failed to " text naming the folder.
Result<void> create_private_folder(const std::filesystem::path& folder);

// Makes what `folder` holds private, folders and files, below it too; symbolic links and what
// they lead to are left alone. For what an earlier version (or a wider umask) left readable.
// Answers the first failure, after trying everything.
Result<void> make_private_below(const std::filesystem::path& folder);

// Creates `file`, which must not exist yet, as a private file open for writing (close-on-exec);
// answers its descriptor. Fails with the system's reason.
Result<int> create_private_file(const std::filesystem::path& file);

}  // namespace mq
