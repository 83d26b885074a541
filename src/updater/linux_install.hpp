#pragma once
// Installing an update on Linux: the package is the program's executable (an ELF file or an
// AppImage), plain or inside a ZIP. It replaces the executable in one rename; the running
// program keeps its old image until the page restarts it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mq::updater {

// The reasons the user reads when a package holds nothing this machine can run.
inline constexpr std::string_view kNotAnExecutable =
    "The update is not a program for this machine (an x86-64 Linux executable)";
inline constexpr std::string_view kNoExecutableInArchive =
    "The update archive holds no program for this machine (an x86-64 Linux executable)";

// A 64-bit little-endian x86-64 ELF file (an AppImage is one too).
bool is_linux_executable(std::span<const std::uint8_t> bytes);

// The executable inside `package`: the package itself, or the first such file of a ZIP, which
// is extracted into a fresh private folder first.
Result<std::vector<std::uint8_t>> executable_from_package(std::span<const std::uint8_t> package);

// Writes `bytes` to a new file beside `target` (same permissions) and renames it over `target`.
Result<void> replace_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

Result<void> install_linux_package(std::span<const std::uint8_t> package, const std::filesystem::path& target);

}  // namespace mq::updater
