#pragma once
// Small desktop services: folders, the default handler for addresses, where the program is,
// process restart and what the machine is.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mq {

// The folder under the data folder where the web views keep their own data.
inline constexpr std::string_view kWebViewDataFolder = "webview";

struct SystemInfo {
    std::string arch;     // the processor architecture, e.g. "x86_64"
    std::string version;  // the operating system's version (on Linux the kernel release)
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // The per-user data folder of the application, e.g. ~/.local/share/<identifier>.
    virtual std::filesystem::path data_dir(const std::string& identifier) const = 0;
    // The program's resource file at `relative` (e.g. "icons/tray.png"), or an error naming
    // every place looked at.
    virtual Result<std::filesystem::path> resolve_resource(const std::filesystem::path& relative) const = 0;
    // Opens an address with the desktop's default handler, never through a shell.
    virtual Result<void> open_url(const std::string& url) = 0;
    // The file that starts this program: the AppImage it runs from, else its executable (once an
    // update has replaced that, the new file at the same path). An update replaces this file; a
    // restart and the launch-at-login entry start it.
    virtual Result<std::filesystem::path> program_path() const = 0;
    // Starts program_path() again with the arguments this copy was given.
    virtual Result<void> spawn_self() = 0;
    // Fields that cannot be read are "unknown".
    virtual SystemInfo system_info() const = 0;
};

}  // namespace mq
