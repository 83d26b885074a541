#include "updater/windows_installer.hpp"

#include <algorithm>
#include <array>

namespace mq::updater {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string lower_extension(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

void append(std::string& line, std::string_view part) {
    if (!line.empty()) line += ' ';
    line += part;
}

}  // namespace

bool is_zip_archive(std::span<const std::uint8_t> bytes) {
    return starts_with(bytes, {'P', 'K', 3, 4}) || starts_with(bytes, {'P', 'K', 5, 6}) ||
           starts_with(bytes, {'P', 'K', 7, 8}) || starts_with(bytes, {'P', 'K', '0', '0', 'P', 'K', 3, 4});
}

Result<WindowsPackageKind> classify_windows_package(std::span<const std::uint8_t> bytes) {
    if (is_zip_archive(bytes)) return WindowsPackageKind::Zip;
    if (starts_with(bytes, {'M', 'Z'})) return WindowsPackageKind::Nsis;
    if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return WindowsPackageKind::Msi;
    return fail(std::string(kInvalidBinaryFormat));
}

Result<WindowsInstaller> find_windows_installer(const std::vector<std::string>& files) {
    for (const auto& file : files) {
        const std::string extension = lower_extension(file);
        if (extension == "exe") return WindowsInstaller{file, WindowsPackageKind::Nsis};
        if (extension == "msi") return WindowsInstaller{file, WindowsPackageKind::Msi};
    }
    return fail(std::string(kBinaryNotInArchive));
}

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: double them there, and escape the quote.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

InstallerLaunch nsis_launch(std::string_view installer, WindowsInstallMode mode,
                            const std::vector<std::string>& program_args,
                            const std::vector<std::string>& installer_args) {
    std::string parameters;
    if (mode == WindowsInstallMode::Passive) append(parameters, "/P /R");
    if (mode == WindowsInstallMode::Quiet) append(parameters, "/S /R");
    append(parameters, "/UPDATE /ARGS");
    for (const auto& argument : program_args) append(parameters, quote_windows_argument(argument));
    for (const auto& argument : installer_args) append(parameters, quote_windows_argument(argument));
    return {std::string(installer), parameters};
}

InstallerLaunch msi_launch(std::string_view package, WindowsInstallMode mode,
                           const std::vector<std::string>& program_args,
                           const std::vector<std::string>& installer_args,
                           const std::optional<std::string>& system_root) {
    const std::string msiexec = system_root ? *system_root + "\\System32\\msiexec.exe" : std::string("msiexec.exe");
    std::string parameters = "/i " + quote_windows_argument(package);
    switch (mode) {
        case WindowsInstallMode::Passive: append(parameters, "/passive"); break;
        case WindowsInstallMode::Quiet: append(parameters, "/quiet"); break;
        case WindowsInstallMode::BasicUi: append(parameters, "/qb+"); break;
    }
    append(parameters, "/promptrestart");
    for (const auto& argument : installer_args) append(parameters, quote_windows_argument(argument));
    append(parameters, "AUTOLAUNCHAPP=True");
    // The arguments travel inside one quoted property value, where a quote is written twice.
    std::string launch_args;
    for (const auto& argument : program_args) append(launch_args, quote_windows_argument(argument));
    std::string value;
    for (char c : launch_args) value += c == '"' ? std::string("\"\"") : std::string(1, c);
    append(parameters, "LAUNCHAPPARGS=\"" + value + "\"");
    return {msiexec, parameters};
}

}  // namespace mq::updater
