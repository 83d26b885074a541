#pragma once
// Everything the application is built from, settled when the program is built.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "context/asset_table.hpp"
#include "context/capabilities.hpp"
#include "base/window_config.hpp"

namespace mq::context {

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // address templates with {{target}}, {{arch}}, {{current_version}}
    std::string pubkey;                  // the signing tool's public-key file, base64 (152 characters)
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    UpdaterSettings updater;
};

struct PackageInfo {
    std::string name;
    std::string version;
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::string authors;
    std::string description;
    std::string package_name;
};

inline constexpr int kDefaultWindowIconSide = 32;

struct AppContext {
    AppConfig config;
    PackageInfo package;
    const AssetTable* assets = nullptr;
    const CapabilityTable* capabilities = nullptr;
    // kDefaultWindowIconSide pixels square, RGBA, rows from the top; constant data, never copied.
    std::span<const std::uint8_t> default_window_icon;
};

AppContext build_app_context();

}  // namespace mq::context
