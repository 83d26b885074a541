#include <gtest/gtest.h>

#include "updater/semver.hpp"

namespace mq::updater {
namespace {

SemVer v(std::string_view text) {
    auto parsed = parse_semver(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
    return parsed.ok() ? parsed.value() : SemVer{};
}

TEST(SemVer, ReadsAndWritesBack) {
    for (std::string_view text : {"0.0.0", "1.1.1", "10.20.30", "1.0.0-alpha.1", "1.0.0-x-y.7+build.007", "1.2.3+meta"}) {
        EXPECT_EQ(to_string(v(text)), text);
    }
}

TEST(SemVer, RefusesMalformedVersions) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "empty string, expected a semver version"},
        {"1", "unexpected end of input while parsing major version number"},
        {"1.2", "unexpected end of input while parsing minor version number"},
        {"1.2.", "unexpected end of input while parsing patch version number"},
        {"01.2.3", "invalid leading zero in major version number"},
        {"1.x.3", "unexpected character 'x' while parsing minor version number"},
        {"1.2.3 ", "unexpected character ' ' after patch version number"},
        {"1.2.3-", "unexpected end of input while parsing pre-release identifier"},
        {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
        {"1.2.3-01", "invalid leading zero in pre-release identifier"},
        {"1.2.3+", "unexpected end of input while parsing build metadata"},
        {"1.2.3-a_b", "unexpected character '_' while parsing pre-release identifier"},
        {"99999999999999999999.0.0", "value of major version number is too large"},
    };
    for (const auto& [text, message] : cases) {
        auto parsed = parse_semver(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error(), message) << text;
    }
}

TEST(SemVer, OrdersByPrecedence) {
    // Each is greater than the one before it.
    const std::string_view ascending[] = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1",  "1.0.0",         "1.0.0+build",      "1.0.1",      "1.1.0",        "1.10.0",
        "2.0.0",
    };
    for (std::size_t i = 1; i < std::size(ascending); ++i) {
        EXPECT_LT(v(ascending[i - 1]), v(ascending[i])) << ascending[i - 1] << " < " << ascending[i];
    }
    EXPECT_EQ(v("1.2.3"), v("1.2.3"));
}

TEST(SemVer, UpdateDecisionHonoursDowngradeFlag) {
    const SemVer current = v("1.1.1");
    EXPECT_TRUE(is_update(v("1.2.0"), current, false));
    EXPECT_FALSE(is_update(v("1.1.1"), current, false));
    EXPECT_FALSE(is_update(v("1.0.9"), current, false));
    EXPECT_TRUE(is_update(v("1.0.9"), current, true));
    EXPECT_FALSE(is_update(v("1.1.1"), current, true));
    EXPECT_FALSE(is_update(v("1.1.1-beta.1"), current, false));
    EXPECT_TRUE(is_update(v("1.1.1-beta.1"), current, true));
}

}  // namespace
}  // namespace mq::updater
