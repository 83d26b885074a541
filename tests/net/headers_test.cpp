#include <gtest/gtest.h>

#include "net/headers.hpp"
#include "net/status_text.hpp"

namespace mq::net {
namespace {

TEST(Headers, RefusesNamesAndValuesThatWouldSplitOrGarbleTheRequest) {
    EXPECT_TRUE(is_valid_header_name("x-channel"));
    for (std::string_view name : {"", "x channel", "x:channel", "x\r\nchannel"}) EXPECT_FALSE(is_valid_header_name(name)) << name;
    const std::pair<std::string_view, bool> values[] = {
        {"beta", true},
        {"", true},
        {"a\tb", true},                // a tab is field content
        {"caf\xC3\xA9", true},         // so are bytes past ASCII
        {"beta\r\nX-Other: 1", false},
        {"beta\n", false},
        {std::string_view("a\0b", 3), false},
        {"\x1B[31m", false},           // other control characters are refused too
        {"a\x0B", false},
        {"a\x7F", false},
    };
    for (const auto& [value, valid] : values) EXPECT_EQ(is_valid_header_value(value), valid) << value;
}

TEST(Headers, ContentLengthIsAPlainDecimal) {
    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"1234", 1234}, {"+5", 5}, {"0", 0}, {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
        {"0x10", std::nullopt}, {"1 2", std::nullopt}, {"99999999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_content_length(text), expected) << text;
}

TEST(Headers, CharsetOfAContentType) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"text/plain; charset=ISO-8859-1", "ISO-8859-1"},
        {"text/plain;CHARSET = \"utf-8\"", "utf-8"},
        {"text/plain; format=flowed; charset=koi8-r", "koi8-r"},
        {"application/json", ""},
        {"text/plain; charsets=x", ""},
        {"", ""},
    };
    for (const auto& [content_type, charset] : cases) EXPECT_EQ(content_type_charset(content_type), charset) << content_type;
}

TEST(StatusText, NamesTheCodeAndItsRegisteredPhraseOnly) {
    const std::pair<long, std::string_view> cases[] = {
        {404, "404 Not Found"},
        {429, "429 Too Many Requests"},
        {100, "100 Continue"},
        {599, "599 <unknown status code>"},
        {299, "299 <unknown status code>"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text) << code;
}

// The head lines libcurl hands over for one exchange, and the head the reader takes as final.
struct HeadCase {
    std::string name;
    std::vector<std::string> lines;
    std::optional<std::size_t> final_at;  // the line that completes the final head
    long status = 0;
    std::string headers;  // "name=value;" for each field of the final head
};

std::string joined(const ResponseHead& head) {
    std::string text;
    for (const auto& field : head.headers) text += field.name + "=" + field.value + ";";
    return text;
}

TEST(HeadReader, TakesTheFinalAnswersHead) {
    const HeadCase cases[] = {
        {"a plain answer", {"HTTP/1.1 200 OK\r\n", "Content-Type:  text/plain \r\n", "X-Empty:\r\n", "\r\n"}, 3, 200,
         "Content-Type=text/plain;X-Empty=;"},
        {"an HTTP/2 head without a phrase", {"HTTP/2 204 \r\n", "\r\n"}, 1, 204, ""},
        {"after an interim answer", {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 401 Unauthorized\r\n", "\r\n"},
         4, 401, ""},
        {"after a followed redirect",
         {"HTTP/1.1 307 Temporary Redirect\r\n", "location: /v2\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "\r\n"},
         5, 200, "Content-Length=2;"},
        {"a redirect without a Location is the answer", {"HTTP/1.1 302 Found\r\n", "\r\n"}, 1, 302, ""},
        {"a line without a colon is no field", {"HTTP/1.1 200 OK\r\n", "garbage\r\n", "\r\n"}, 2, 200, ""},
        {"a status line without a code", {"HTTP/1.1 2x0 OK\r\n", "\r\n"}, std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        HeadReader reader;
        std::optional<std::size_t> final_at;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const auto step = reader.add_line(c.lines[i]);
            ASSERT_NE(step, HeadReader::Step::TooLarge) << c.name;
            if (step == HeadReader::Step::Final && !final_at) final_at = i;
        }
        EXPECT_EQ(final_at, c.final_at) << c.name;
        EXPECT_EQ(reader.head().status, c.status) << c.name;
        EXPECT_EQ(joined(reader.head()), c.headers) << c.name;
    }
}

TEST(HeadReader, FindsAFieldInAnyLetterCase) {
    HeadReader reader;
    for (std::string_view line : {"HTTP/1.1 200 OK\r\n", "content-LENGTH: 7\r\n", "Content-Length: 8\r\n", "\r\n"}) {
        static_cast<void>(reader.add_line(line));
    }
    EXPECT_EQ(reader.head().header("Content-Length"), "7");
    EXPECT_EQ(reader.head().header("content-type"), std::nullopt);
}

TEST(HeadReader, KeepsAHeadOnlyUpToItsBound) {
    const std::string field = "X-Pad: " + std::string(1000, 'p') + "\r\n";  // 1007 bytes kept per line
    const std::size_t fitting = HeadReader::kMaxHeadBytes / (field.size() - 2);
    HeadReader reader;
    ASSERT_EQ(reader.add_line("HTTP/1.1 200 OK\r\n"), HeadReader::Step::More);
    for (std::size_t i = 0; i < fitting; ++i) ASSERT_EQ(reader.add_line(field), HeadReader::Step::More) << i;
    EXPECT_EQ(reader.add_line(field), HeadReader::Step::TooLarge);

    // A new head starts counting afresh.
    HeadReader again;
    for (std::size_t i = 0; i < fitting; ++i) static_cast<void>(again.add_line(field));
    EXPECT_EQ(again.add_line("HTTP/1.1 200 OK\r\n"), HeadReader::Step::More);
    EXPECT_EQ(again.add_line(field), HeadReader::Step::More);
}

}  // namespace
}  // namespace mq::net
