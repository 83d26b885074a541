// Version texts from update manifests: what parses writes back to a text that parses the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto version = mq::updater::parse_semver(text);
    if (!version) return 0;
    auto again = mq::updater::parse_semver(mq::updater::to_string(version.value()));
    MQ_FUZZ_CHECK(again.ok() && again.value() == version.value());
    MQ_FUZZ_CHECK(!mq::updater::is_update(version.value(), again.value(), false));
    return 0;
}
