#include "text/text.hpp"

#include <cstdint>

namespace mq::text {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 with `bad` set to the length of the
// maximal invalid subpart (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        const bool in_range = i + k < s.size() && (k == 1 ? (byte(i + k) >= lo && byte(i + k) <= hi)
                                                          : (byte(i + k) >= 0x80 && byte(i + k) <= 0xBF));
        if (!in_range) {
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

// Where the first invalid sequence at or after `from` starts, with `bad` set to the length of
// its maximal invalid subpart; npos when the rest is valid.
std::size_t next_invalid(std::string_view s, std::size_t from, std::size_t& bad) {
    std::size_t i = from;
    while (i < s.size()) {
        if (static_cast<std::uint8_t>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = sequence_length(s, i, bad);
        if (len == 0) return i;
        i += len;
    }
    return std::string_view::npos;
}

bool is_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[i + k])); };
    switch (len) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t bad = 0;
    return next_invalid(bytes, 0, bad) == std::string_view::npos;
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
    std::size_t run = 0;  // start of the pending valid run
    std::size_t bad = 0;
    for (std::size_t at; (at = next_invalid(bytes, run, bad)) != std::string_view::npos; run = at + bad) {
        out.append(bytes.substr(run, at - run));
        out.append(kReplacement);
    }
    out.append(bytes.substr(run));
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_utf8_lossy(out, bytes);
    return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequence_length(text, begin, bad);
        if (len == 0 || !is_whitespace(decode_at(text, begin, len))) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the first byte of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t bad = 0;
        const std::size_t len = sequence_length(text, start, bad);
        if (len != end - start || !is_whitespace(decode_at(text, start, len))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace mq::text
