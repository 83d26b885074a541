#pragma once
// Serves the embedded pages to the web views of our asset scheme.
#include <optional>
#include <string_view>

#include "base/page_bridge.hpp"
#include "context/asset_table.hpp"
#include "platform/window_system.hpp"

namespace mq {

// Answers `path` ("/assets/x.js"), or in its place the first of: path + ".html",
// path + "/index.html", "/index.html"; nothing when all miss. A page comes with the content
// security policy the table holds for it.
std::optional<ServedAsset> serve_page_asset(const context::AssetTable& assets, std::string_view path);

std::string_view mime_type_for(std::string_view path);

}  // namespace mq
