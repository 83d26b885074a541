#include "framework/page_channel.hpp"

#include <charconv>

namespace mq {

std::optional<std::uint32_t> PageChannel::parse_id(std::string_view text) {
    if (!text.starts_with(kPrefix)) return std::nullopt;
    auto digits = text.substr(kPrefix.size());
    std::uint32_t id = 0;
    auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (err != std::errc{} || digits.empty() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

}  // namespace mq
