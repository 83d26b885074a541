#pragma once
// Text rules shared by every module: strict UTF-8 (overlong forms, surrogates and code points
// above U+10FFFF are invalid), Unicode white space, ASCII letter case.
#include <string>
#include <string_view>

namespace mq::text {

bool is_valid_utf8(std::string_view bytes);

// Each invalid or incomplete sequence becomes one U+FFFD (per maximal invalid subpart).
std::string decode_utf8_lossy(std::string_view bytes);
// Appends the lossy decoding of `bytes` to `out`.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// Compares with A-Z and a-z taken as the same, and no other letters (header, charset, tag, key
// and scheme names): locale-independent, byte for byte otherwise.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

// Trims Unicode white space (the White_Space property) from both ends. A broken sequence,
// including an overlong form of a space, is not white space: trimming stops at it.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace mq::text
