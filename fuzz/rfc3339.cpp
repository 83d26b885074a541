// Publication dates from update manifests: a parsed date formats to a text that parses the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/rfc3339.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto date = mq::updater::parse_rfc3339(text);
    if (!date) return 0;
    const std::string formatted = mq::updater::format_rfc3339(date.value());
    auto again = mq::updater::parse_rfc3339(formatted);
    MQ_FUZZ_CHECK(again.ok() && mq::updater::format_rfc3339(again.value()) == formatted);
    return 0;
}
