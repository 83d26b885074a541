#include "framework/bounded_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mq {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(BoundedJsonTest, DepthIsCountedOnBracketsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t max_depth;
        bool within;
    };
    const Case cases[] = {
        {nested(64), 64, true},
        {nested(65), 64, false},
        {"{\"a\":" + nested(63) + "}", 64, true},
        {"{\"a\":" + nested(64) + "}", 64, false},
        // Brackets inside strings, escaped quotes included, are text.
        {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", 2, true},
        {"[\"\\\\\"," + nested(2) + "]", 2, false},
        // Closers never take the depth below zero, so they cannot buy room for later openers.
        {std::string(10, ']') + nested(3), 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nests_within(c.text, c.max_depth), c.within) << c.text.substr(0, 80);
    }
}

TEST(BoundedJsonTest, RefusesPastEachBoundWithAReadableText) {
    auto deep = parse_bounded_json("{\"prompts\":" + nested(100000) + "}");
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "nests deeper than 64 levels");

    const std::string big = "\"" + std::string(32, 'x') + "\"";
    auto large = parse_bounded_json(big, JsonBounds{16, 64});
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(large.error(), "is larger than 16 bytes");
    EXPECT_TRUE(parse_bounded_json(big, JsonBounds{2048, 64}).ok());

    auto broken = parse_bounded_json("{\"a\":");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().rfind("parse error", 0), 0u) << broken.error();

    // A number past what a double holds is the parser's other kind of failure.
    for (auto parse : {+[](std::string_view t) { return parse_bounded_json(t).ok(); },
                       +[](std::string_view t) { return parse_bounded_ordered_json(t).ok(); }}) {
        EXPECT_FALSE(parse(R"({"version":1e400})"));
    }
    auto overflow = parse_bounded_json("[-1E999]");
    ASSERT_FALSE(overflow.ok());
    EXPECT_EQ(overflow.error(), "number overflow parsing '-1E999'");
}

TEST(BoundedJsonTest, AcceptsWithinBoundsAndKeepsMemberOrderWhereAsked) {
    auto value = parse_bounded_json(nested(64));
    ASSERT_TRUE(value.ok()) << value.error();

    auto ordered = parse_bounded_ordered_json(R"({"b":1,"a":2})");
    ASSERT_TRUE(ordered.ok());
    EXPECT_EQ(ordered.value().dump(), R"({"b":1,"a":2})");
}

}  // namespace
}  // namespace mq
