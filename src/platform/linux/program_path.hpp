#pragma once
// Where the running program is on Linux.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace mq::linux_backend {

// The file that starts the program, from the /proc/self/exe link text and the AppImage runtime's
// APPIMAGE and APPDIR variables: the AppImage when the executable lies inside its APPDIR (the
// mount goes away with the runtime, and an update replaces the AppImage), else the executable,
// without the " (deleted)" mark the link carries once the file was replaced.
std::filesystem::path program_path_from(std::string_view exe_link, std::optional<std::string_view> appimage,
                                        std::optional<std::string_view> appdir);

// The same for this process.
Result<std::filesystem::path> running_program_path();

// This process's executable file itself, inside an AppImage's mount when it runs from one.
Result<std::filesystem::path> running_executable_path();

}  // namespace mq::linux_backend
