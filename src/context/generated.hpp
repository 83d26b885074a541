#pragma once
// What the build generators emit (tools/): the asset table from the built pages, and the
// configuration, capability tables and window icon from config/ and icons/.
#include <cstdint>
#include <span>
#include <string_view>

#include "context/app_context.hpp"
#include "context/asset_table.hpp"
#include "context/capabilities.hpp"

namespace mq::context::generated {

extern const AssetTableData embedded_asset_data;

extern const std::span<const CommandGrants> allowed_commands;  // ordered by command bytes
extern const std::span<const CommandGrants> denied_commands;   // ordered by command bytes
extern const std::span<const std::string_view> opener_urls;

extern const std::span<const std::uint8_t> default_window_icon;  // 32 x 32 RGBA

AppConfig app_config();
PackageInfo package_info();

}  // namespace mq::context::generated
