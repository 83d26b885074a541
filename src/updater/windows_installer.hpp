#pragma once
// The Windows installer steps: which kind of package arrived and the command line that runs it.
// Pure functions; the Windows backend starts the file through the shell and ends the program.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mq::updater {

inline constexpr std::string_view kInvalidBinaryFormat = "invalid updater binary format";
inline constexpr std::string_view kBinaryNotInArchive = "binary for the current target not found in the archive";

enum class WindowsPackageKind { Zip, Nsis, Msi };
enum class WindowsInstallMode { Passive, BasicUi, Quiet };

// "PK" followed by 3 4, 5 6 or 7 8, or the spanned-archive marker "PK00PK" 3 4.
bool is_zip_archive(std::span<const std::uint8_t> bytes);
// By the first bytes: a ZIP, "MZ" (an NSIS installer) or the compound-file signature (MSI).
Result<WindowsPackageKind> classify_windows_package(std::span<const std::uint8_t> bytes);

struct WindowsInstaller {
    std::string path;
    WindowsPackageKind kind = WindowsPackageKind::Nsis;  // Nsis or Msi
};
// The first of the extracted files, in archive order, that ends in ".exe" or ".msi".
Result<WindowsInstaller> find_windows_installer(const std::vector<std::string>& files);

// One argument as the Windows command-line reader splits it back (quotes and backslashes).
std::string quote_windows_argument(std::string_view argument);

struct InstallerLaunch {
    std::string file;
    std::string parameters;  // joined by single blanks
};

// The installer itself with "/P" "/R" (passive), "/S" "/R" (quiet) or nothing (basic UI),
// then "/UPDATE" "/ARGS", the program's arguments and the extra installer arguments.
InstallerLaunch nsis_launch(std::string_view installer, WindowsInstallMode mode,
                            const std::vector<std::string>& program_args,
                            const std::vector<std::string>& installer_args);

// msiexec under SYSTEMROOT (plain "msiexec.exe" without it) with "/i", the package, the mode
// flag, "/promptrestart", the extra arguments, "AUTOLAUNCHAPP=True" and LAUNCHAPPARGS.
InstallerLaunch msi_launch(std::string_view package, WindowsInstallMode mode,
                           const std::vector<std::string>& program_args,
                           const std::vector<std::string>& installer_args,
                           const std::optional<std::string>& system_root);

}  // namespace mq::updater
