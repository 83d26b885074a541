// The readers of single JSON values that command arguments are read with.
#include "framework/json_readers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mq {
namespace {

TEST(JsonReaders, WholeNumbersAreReadUpToTheirBoundAndNothingElse) {
    constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
    const struct {
        Json value;
        std::uint64_t max;
        std::optional<std::uint64_t> read;  // nothing: refused
    } cases[] = {
        {Json(0), 255, 0},
        {Json(255), 255, 255},
        {Json(256), 255, std::nullopt},
        {Json(std::int64_t{-1}), 255, std::nullopt},
        {Json(std::numeric_limits<std::int64_t>::min()), kU64Max, std::nullopt},
        {Json(std::uint64_t{UINT32_MAX}), UINT32_MAX, UINT32_MAX},
        {Json(std::uint64_t{UINT32_MAX} + 1), UINT32_MAX, std::nullopt},
        // Past INT64_MAX an unsigned value is still itself, not a negative number.
        {Json(kU64Max), kU64Max, kU64Max},
        {Json(kU64Max), UINT32_MAX, std::nullopt},
        {Json::parse("18446744073709551615"), kU64Max, kU64Max},
        {Json(1.0), 255, std::nullopt},
        {Json(true), 255, std::nullopt},
        {Json("7"), 255, std::nullopt},
        {Json(), 255, std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = read_whole_number(c.value, c.max, "u8");
        if (c.read) {
            ASSERT_TRUE(read.ok()) << c.value << " up to " << c.max << ": " << read.error();
            EXPECT_EQ(read.value(), *c.read) << c.value;
        } else {
            ASSERT_FALSE(read.ok()) << c.value << " up to " << c.max << " read as " << read.value();
            EXPECT_EQ(read.error(), invalid_type_reason(c.value, "u8"));
        }
    }
}

TEST(JsonReaders, ASequenceAnswersTheReasonOfItsFirstRefusedElement) {
    auto texts = [](const Json& value) { return read_sequence<std::string>(value, "a sequence of names", read_string); };
    auto read = texts(Json::array({"a", "b"}));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(texts(Json::array()).ok());

    const struct {
        Json value;
        std::string error;
    } refused[] = {
        {Json::array({"a", 1, false}), "invalid type: integer `1`, expected a string"},
        {Json::object(), "invalid type: map, expected a sequence of names"},
        {Json("a"), "invalid type: string \"a\", expected a sequence of names"},
    };
    for (const auto& c : refused) {
        auto answer = texts(c.value);
        ASSERT_FALSE(answer.ok()) << c.value;
        EXPECT_EQ(answer.error(), c.error);
    }
}

}  // namespace
}  // namespace mq
