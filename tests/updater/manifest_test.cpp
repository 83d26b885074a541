#include <gtest/gtest.h>

#include "updater/endpoint.hpp"
#include "updater/http_client.hpp"
#include "updater/manifest.hpp"
#include "updater/rfc3339.hpp"

namespace mq::updater {
namespace {

TEST(Endpoint, FillsBothPlaceholderForms) {
    EXPECT_EQ(fill_endpoint("https://u.test/api/update?target={{target}}&arch={{arch}}&current_version={{current_version}}",
                            "1.1.1", "linux", "x86_64"),
              "https://u.test/api/update?target=linux&arch=x86_64&current_version=1.1.1");
    EXPECT_EQ(fill_endpoint("https://u.test/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/{{target}}",
                            "1.1.1", "linux", "x86_64"),
              "https://u.test/linux/x86_64/1.1.1/linux");
    // Values go in as they are, unencoded.
    EXPECT_EQ(fill_endpoint("https://u.test/?v={{current_version}}", "1.0.0+a b", "linux", "x86_64"),
              "https://u.test/?v=1.0.0+a b");
}

TEST(Endpoint, OnlyHttpsIsSecure) {
    EXPECT_TRUE(uses_https("https://u.test/api"));
    EXPECT_TRUE(uses_https("HTTPS://u.test/api"));
    for (std::string_view address : {"http://127.0.0.1/api", "httpsx://u.test", "ftp://u.test", "//u.test", ""}) {
        EXPECT_FALSE(uses_https(address)) << address;
    }
    EXPECT_TRUE(require_secure_endpoints({"https://a.test", "https://b.test"}).ok());
    auto refused = require_secure_endpoints({"https://a.test", "http://b.test"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST(Endpoint, ChecksTheFilledAddress) {
    EXPECT_TRUE(check_address("https://127.0.0.1:8443/api/update?target=linux").ok());
    EXPECT_FALSE(check_address("no address at all").ok());
    EXPECT_FALSE(check_address("https://").ok());
}

TEST(HttpHeaders, AddsAcceptOnlyWhenMissingAndOurUserAgent) {
    auto names = [](const std::vector<HttpHeader>& headers) {
        std::string joined;
        for (const auto& h : headers) joined += h.name + "=" + h.value + ";";
        return joined;
    };
    EXPECT_EQ(names(request_headers({{"x-channel", "beta"}}, "application/json", "ua/1")),
              "x-channel=beta;Accept=application/json;User-Agent=ua/1;");
    EXPECT_EQ(names(request_headers({{"accept", "text/plain"}, {"user-agent", "theirs"}}, "application/json", "ua/1")),
              "accept=text/plain;User-Agent=ua/1;");
}

TEST(Rfc3339, ReadsAndWritesTheCanonicalForm) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"2025-01-31T12:30:00Z", "2025-01-31T12:30:00Z"},
        {"2025-01-31t12:30:00z", "2025-01-31T12:30:00Z"},
        {"2024-02-29T00:00:00.500+02:00", "2024-02-29T00:00:00.5+02:00"},
        {"2025-06-01T08:00:00.123456789-05:30", "2025-06-01T08:00:00.123456789-05:30"},
        {"2025-06-01T08:00:00-00:00", "2025-06-01T08:00:00Z"},
    };
    for (const auto& [text, canonical] : cases) {
        auto parsed = parse_rfc3339(text);
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
        EXPECT_EQ(format_rfc3339(parsed.value()), canonical);
    }
}

TEST(Rfc3339, RefusesOtherForms) {
    for (std::string_view text : {"2025-01-31", "2025-01-31 12:30:00Z", "2025-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
                                  "2025-01-31T24:00:00Z", "2025-01-31T12:30:00", "2025-01-31T12:30:00Z ",
                                  "2025-01-31T12:30:00.Z", "next tuesday"}) {
        EXPECT_FALSE(parse_rfc3339(text).ok()) << text;
    }
}

// A manifest read and the package chosen for linux-x86_64, or the error on the way.
std::string read(std::string_view json) {
    auto manifest = read_release_manifest(OrderedJson::parse(json));
    if (!manifest) return "error: " + manifest.error();
    auto package = package_for(manifest.value(), "linux-x86_64");
    if (!package) return to_string(manifest.value().version) + " error: " + package.error();
    return to_string(manifest.value().version) + " " + package.value().url + " " + package.value().signature;
}

TEST(Manifest, ReadsTheReleaseAndItsPackage) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"version":"v1.2.0","platforms":{"linux-x86_64":{"url":"https://u.test/p","signature":"s"}}})",
         "1.2.0 https://u.test/p s"},
        {R"({"name":"vv1.2.0","url":"https://u.test/all","signature":"t","extra":1})", "1.2.0 https://u.test/all t"},
        {R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://u.test/p","signature":"s"}},"url":7})",
         "1.2.0 https://u.test/p s"},
        {R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://u.test/w","signature":"s"}}})",
         "1.2.0 error: the platform `linux-x86_64` was not found on the response `platforms` object"},
        {R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://u.test/p"}}})",
         "1.2.0 error: invalid entry `linux-x86_64` in `platforms`: missing field `signature`"},
        {R"({"version":"1.2.0","url":"https://u.test/all"})",
         "error: the `signature` field was not set on the updater response"},
        {R"({"version":"1.2.0","signature":"s"})", "error: the `url` field was not set on the updater response"},
        {R"({"version":"1.2.0","url":"/relative","signature":"s"})", "error: invalid value for `url`: invalid address `/relative`: Bad scheme"},
        {R"({"version":"1.2.0","url":"http://u.test/all","signature":"s"})",
         "error: invalid value for `url`: the update package address must use a secure protocol like `https`"},
        {R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"ftp://u.test/p","signature":"s"}}})",
         "1.2.0 error: invalid entry `linux-x86_64` in `platforms`: invalid value for `url`: the update package address must "
         "use a secure protocol like `https`"},
        {R"({"notes":"x"})", "error: missing field `version`"},
        {R"({"version":3})", "error: invalid value for `version`: invalid type: integer `3`, expected a string"},
        {R"({"version":"1.2"})", "error: unexpected end of input while parsing minor version number"},
        {R"({"version":"1.2.0","pub_date":"yesterday","url":"https://u.test/all","signature":"t"})",
         "error: invalid value for `pub_date`: the 'year' component could not be parsed"},
        {R"({"version":"1.2.0","platforms":[]})", "error: invalid value for `platforms`: invalid type: sequence, expected a map"},
        {R"([1])", "error: invalid release manifest: invalid type: sequence, expected a JSON object"},
    };
    for (const auto& [json, expected] : cases) EXPECT_EQ(read(json), expected) << json;
}

TEST(Manifest, KeepsNotesAndDate) {
    auto manifest = read_release_manifest(OrderedJson::parse(
        R"({"version":"1.2.0","notes":"Fixes","pub_date":"2025-01-31T12:30:00Z","url":"https://u.test/p","signature":"s"})"));
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest.value().notes, "Fixes");
    ASSERT_TRUE(manifest.value().pub_date.has_value());
    EXPECT_EQ(format_rfc3339(*manifest.value().pub_date), "2025-01-31T12:30:00Z");

    auto bare = read_release_manifest(OrderedJson::parse(R"({"version":"1.2.0","notes":null,"url":"https://u.test/p","signature":"s"})"));
    ASSERT_TRUE(bare.ok()) << bare.error();
    EXPECT_FALSE(bare.value().notes.has_value());
    EXPECT_FALSE(bare.value().pub_date.has_value());
}

}  // namespace
}  // namespace mq::updater
