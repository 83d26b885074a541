#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mq::llm {

// A version-4 UUID from `bytes`: lower-case, hyphenated 8-4-4-4-12.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);
// A fresh request id from the system's random source.
std::string new_request_id();
// Whether `text` has the form `format_uuid_v4` gives, the form of every id a page may choose.
bool is_request_id(std::string_view text);

}  // namespace mq::llm
