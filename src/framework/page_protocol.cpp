#include "framework/page_protocol.hpp"

#include <array>
#include <string>
#include <utility>

namespace mq {

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
    }};
    for (const auto& [extension, type] : kTypes) {
        if (path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

std::optional<ServedAsset> serve_page_asset(const context::AssetTable& assets, std::string_view path) {
    std::string key(path);
    if (!key.starts_with('/')) key.insert(key.begin(), '/');
    const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html", "/index.html"};
    for (const auto& candidate : candidates) {
        if (auto bytes = assets.fetch(candidate)) {
            const auto policy = assets.content_security_policy(candidate);
            return ServedAsset{std::move(*bytes), std::string(mime_type_for(candidate)), std::string(policy.value_or(""))};
        }
    }
    return std::nullopt;
}

}  // namespace mq
