#pragma once
// Small desktop services: folders, the default handler for addresses, process restart.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mq {

// The folder under the data folder where the web views keep their own data.
inline constexpr std::string_view kWebViewDataFolder = "webview";

class Desktop {
public:
    virtual ~Desktop() = default;
    // The per-user data folder of the application, e.g. ~/.local/share/<identifier>.
    virtual std::filesystem::path data_dir(const std::string& identifier) const = 0;
    // The folder that holds the program's resource files (icons/...).
    virtual Result<std::filesystem::path> resource_dir() const = 0;
    // Opens an address with the desktop's default handler, never through a shell.
    virtual Result<void> open_url(const std::string& url) = 0;
    // Starts a new copy of the running executable with the same arguments.
    virtual Result<void> spawn_self() = 0;
};

}  // namespace mq
