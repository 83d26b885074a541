// Release manifests as the update check reads them: bounded JSON, the manifest, the package for
// this platform, and the date and version written back for the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/bounded_json.hpp"
#include "fuzz_check.hpp"
#include "updater/endpoint.hpp"
#include "updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto json = mq::parse_bounded_ordered_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    auto manifest = mq::updater::read_release_manifest(json.value());
    if (!manifest) return 0;
    (void)mq::updater::to_string(manifest.value().version);
    if (manifest.value().pub_date) (void)mq::updater::format_rfc3339(*manifest.value().pub_date);
    auto package = mq::updater::package_for(manifest.value(), "linux-x86_64");
    if (package) MQ_FUZZ_CHECK(mq::updater::uses_https(package.value().url));
    return 0;
}
