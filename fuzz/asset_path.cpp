// Paths the web views ask of our asset scheme: any text is answered or refused, never more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "context/asset_table.hpp"
#include "framework/page_protocol.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto& assets = mq::context::embedded_assets();
    (void)mq::serve_page_asset(assets, path);
    (void)mq::mime_type_for(path);
    // A path that fetches is one the table holds, at the slot its hash names.
    if (assets.fetch(path)) MQ_FUZZ_CHECK(assets.slot_of(path).has_value());
    return 0;
}
