#pragma once
// UTF-8 helpers for text that comes off the network or from the pages.
#include <string>
#include <string_view>

namespace mq::llm {

bool is_valid_utf8(std::string_view bytes);

// Each invalid or incomplete sequence becomes one U+FFFD (per maximal invalid subpart).
std::string decode_utf8_lossy(std::string_view bytes);
// Appends the lossy decoding of `bytes` to `out`.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// Compares with A-Z and a-z taken as the same (header names, charset names, tag names).
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Trims Unicode white space (the White_Space property) from both ends of valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace mq::llm
