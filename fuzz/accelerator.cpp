// Shortcut texts from the prompt store: a parsed combination formats to a text that parses back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/accelerator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto combo = mq::parse_accelerator(text);
    if (!combo) return 0;
    auto again = mq::parse_accelerator(mq::format_accelerator(combo.value()));
    MQ_FUZZ_CHECK(again.ok() && again.value() == combo.value());
    return 0;
}
