#include <gtest/gtest.h>

#include <string>

#include "text/text.hpp"

namespace mq::text {
namespace {

// Shows bytes readably in a failure message.
std::string shown(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const std::string r = "\xEF\xBF\xBD";
    for (const Case& c : {Case{"plain", "plain"}, Case{"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
                          Case{"a\xFF" "b", "a" + r + "b"}, Case{"\xC3", r}, Case{"\xE2\x82", r},
                          Case{"\xE2\x82" "a", r + "a"}, Case{"\xC0\xAF", r + r},  // overlong
                          Case{"\xED\xA0\x80", r + r + r},                        // surrogate
                          Case{"\xF4\x90\x80\x80", r + r + r + r},                // above U+10FFFF
                          Case{"\xED\x9F\xBF", "\xED\x9F\xBF"},                   // U+D7FF, below the surrogates
                          Case{"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},           // U+10FFFF
                          Case{"\x80\x80", r + r}, Case{"\xF5\x80", r + r}}) {
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.expected) << shown(decode_utf8_lossy(c.bytes));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected) << shown(c.bytes);
    }
}

TEST(Utf8, AppendingKeepsWhatIsAlreadyThere) {
    std::string out = "a\xC3";  // an earlier, already broken piece is not revisited
    append_utf8_lossy(out, "\xA9z");
    EXPECT_EQ(out, "a\xC3\xEF\xBF\xBDz");
}

// Exactly the White_Space property: every one of its characters, and the look-alikes that are not.
TEST(WhiteSpace, TrimsExactlyTheUnicodeWhiteSpaceCharacters) {
    const char* const white[] = {"\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000",
                                 "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                 "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    for (const char* space : white) {
        const std::string s = space;
        EXPECT_EQ(trim_unicode_whitespace(s + "x" + s + "y" + s), "x" + s + "y") << shown(s);
        EXPECT_EQ(trim_unicode_whitespace(s + s), "") << shown(s);
    }
    const std::string not_white[] = {"\x1C", "\x1F", std::string("\0", 1), "\u200B", "\u180E", "\u2060", "\uFEFF",
                                     "\u00AD", "\u0084", "\u2030", "\u3001"};
    for (const std::string& other : not_white) {
        EXPECT_EQ(trim_unicode_whitespace(" " + other + " "), other) << shown(other);
    }
}

// A broken sequence is never white space, even when it decodes loosely to one (an overlong
// space): trimming stops at it and keeps it, so that what is blank is never decided by bytes
// that are not text.
TEST(WhiteSpace, BrokenSequencesAreNotWhiteSpace) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    for (const Case& c : {Case{"\xC0\xA0", "\xC0\xA0"},                  // overlong U+0020
                          Case{" \xC0\x89 ", "\xC0\x89"},                // overlong U+0009
                          Case{"\xE0\x80\xA0", "\xE0\x80\xA0"},          // overlong U+0020, three bytes
                          Case{"\xE0\x82\x85", "\xE0\x82\x85"},          // overlong U+0085
                          Case{"\xF0\x80\x80\xA0", "\xF0\x80\x80\xA0"},  // overlong U+0020, four bytes
                          Case{"\xC2", "\xC2"}, Case{"\xE3\x80", "\xE3\x80"},  // U+3000 cut short
                          Case{" \xFF ", "\xFF"}, Case{"x\x80\xC2\xA0", "x\x80"},
                          Case{"\xA0\xA0", "\xA0\xA0"}}) {                // continuation bytes alone
        EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << shown(c.text);
    }
}

TEST(AsciiCase, OnlyTheTwentySixLettersFoldAndNothingElse) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    for (const Case& c : {Case{"Content-Type", "content-TYPE", true}, Case{"", "", true}, Case{"AZ", "az", true},
                          Case{"utf-8", "utf8", false}, Case{"a", "ab", false},
                          Case{"@", "`", false}, Case{"[", "{", false}, Case{"^", "~", false},  // differ by 0x20 too
                          Case{"\xC3\x89", "\xC3\xA9", false},  // É and é
                          Case{"\xE2\x84\xAA", "k", false},     // the Kelvin sign
                          Case{"\xC3\x89", "\xC3\x89", true}}) {
        EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << shown(c.a) << " vs " << shown(c.b);
        EXPECT_EQ(equals_ignoring_ascii_case(c.b, c.a), c.equal) << shown(c.b) << " vs " << shown(c.a);
    }
}

TEST(AsciiCase, PrefixComparison) {
    struct Case {
        std::string_view text;
        std::string_view prefix;
        bool starts;
    };
    for (const Case& c : {Case{"HTTPS://example.test", "https:", true}, Case{"https:", "https:", true},
                          Case{"https", "https:", false}, Case{"http://x", "https:", false},
                          Case{" https://x", "https:", false}, Case{"", "", true}, Case{"x", "", true}}) {
        EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
    }
}

}  // namespace
}  // namespace mq::text
