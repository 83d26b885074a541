#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "context/asset_table.hpp"
#include "context/perfect_hash.hpp"

namespace {

namespace fs = std::filesystem;
using mq::context::AssetTable;
using mq::context::CspHash;
using mq::context::embedded_assets;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Every file of the page build under its key ("/assets/main-0123abcd.js").
std::map<std::string, std::string> built_pages() {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(MQ_PAGES_DIR))
        if (item.is_regular_file())
            files["/" + fs::relative(item.path(), MQ_PAGES_DIR).generic_string()] = read_file(item.path());
    return files;
}

std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string csp_hash_of(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + base64 + "'";
}

std::string the_key(const std::map<std::string, std::string>& files, const std::string& prefix) {
    for (const auto& [key, bytes] : files)
        if (key.starts_with(prefix) && key.ends_with(".js")) return key;
    return {};
}

TEST(EmbeddedAssets, EveryBuiltFileIsServedByteForByte) {
    const auto files = built_pages();
    ASSERT_GE(files.size(), 5u);  // two pages, two scripts and the shared module at least
    for (const auto& [key, bytes] : files) {
        SCOPED_TRACE(key);
        const auto fetched = embedded_assets().fetch(key);
        ASSERT_TRUE(fetched.has_value());
        EXPECT_EQ(bytes_text(*fetched), bytes);
    }

    // The table holds these files and nothing else, each in a slot of its own.
    std::set<std::string> walked;
    std::size_t slot = 0;
    embedded_assets().walk([&](std::string_view key, std::span<const std::uint8_t> brotli) {
        EXPECT_FALSE(brotli.empty());
        EXPECT_EQ(embedded_assets().slot_of(key), slot) << key;
        walked.insert(std::string(key));
        ++slot;
    });
    std::set<std::string> built;
    for (const auto& [key, bytes] : files) built.insert(key);
    EXPECT_EQ(walked, built);
}

TEST(EmbeddedAssets, PathsThatAreNotKeysGiveNothing) {
    const AssetTable& table = embedded_assets();
    ASSERT_TRUE(table.fetch("/index.html").has_value());
    // The table adds no slash and no suffix; the page protocol does its own fallbacks.
    for (const char* path : {"index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/prompt", "", "/"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(table.fetch(path).has_value());
    }

    // A key of the same length that hashes to the slot of "/index.html" must still miss: the
    // comparison looks at the bytes, not only at the slot and the length.
    const std::size_t index_slot = *table.slot_of("/index.html");
    std::string twin;
    for (char a = 'a'; a <= 'z' && twin.empty(); ++a)
        for (char b = 'a'; b <= 'z' && twin.empty(); ++b) {
            std::string candidate = std::string("/index.h") + a + b + "l";
            if (candidate != "/index.html" && table.slot_of(candidate) == index_slot) twin = candidate;
        }
    ASSERT_FALSE(twin.empty());
    EXPECT_FALSE(table.fetch(twin).has_value()) << twin;
}

// The text of a page's one inline script, the theme script (`<script>` without attributes).
std::string theme_script_of(const std::string& html) {
    const auto start = html.find("<script>");
    if (start == std::string::npos) return {};
    const auto body = start + std::string_view("<script>").size();
    return html.substr(body, html.find("</script>", body) - body);
}

TEST(EmbeddedAssets, ScriptHashesFollowTheScriptsInTheirOrderThenThePagesInlineScript) {
    // The configuration page's script, the prompt page's, then the shared module(s) by name.
    const auto files = built_pages();
    const std::string main_js = the_key(files, "/assets/main-");
    const std::string prompt_js = the_key(files, "/assets/prompt-");
    ASSERT_FALSE(main_js.empty());
    ASSERT_FALSE(prompt_js.empty());
    std::vector<std::string> global = {csp_hash_of(files.at(main_js)), csp_hash_of(files.at(prompt_js))};
    for (const auto& [key, bytes] : files)
        if (key.ends_with(".js") && key != main_js && key != prompt_js) global.push_back(csp_hash_of(bytes));
    ASSERT_GE(global.size(), 3u);

    for (const char* page : {"/index.html", "/prompt.html", "/elsewhere", ""}) {
        SCOPED_TRACE(page);
        std::vector<std::string> expected = global;
        if (files.contains(page)) {
            const std::string theme = theme_script_of(files.at(page));
            ASSERT_FALSE(theme.empty());
            expected.push_back(csp_hash_of(theme));
        }
        const std::vector<CspHash> hashes = embedded_assets().script_hashes(page);
        ASSERT_EQ(hashes.size(), expected.size());
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            EXPECT_EQ(hashes[i].kind, CspHash::Kind::Script);
            EXPECT_EQ(hashes[i].text, expected[i]);
            EXPECT_EQ(hashes[i].text.size(), 53u);
        }
    }
}

TEST(EmbeddedAssets, EachPageIsServedWithAPolicyOfItsOwnHashes) {
    for (const char* page : {"/index.html", "/prompt.html"}) {
        SCOPED_TRACE(page);
        const auto policy = embedded_assets().content_security_policy(page);
        ASSERT_TRUE(policy.has_value());
        std::string script_src = "script-src 'self'";
        for (const CspHash& hash : embedded_assets().script_hashes(page)) script_src += " " + std::string(hash.text);
        EXPECT_EQ(*policy, "default-src 'none'; " + script_src +
                               "; style-src 'self' data:; img-src 'self' data:; font-src 'self' data:; "
                               "connect-src 'self'; base-uri 'none'; form-action 'none'");
    }
    EXPECT_NE(embedded_assets().content_security_policy("/index.html"),
              embedded_assets().content_security_policy("/prompt.html"));
    EXPECT_FALSE(embedded_assets().content_security_policy("/index.htm").has_value());
    EXPECT_FALSE(embedded_assets().content_security_policy("/marrowquill.svg").has_value());
}

// A table of one entry: every key hashes to slot 0, so only the key comparison decides.
class OneEntryTable : public ::testing::Test {
protected:
    AssetTable table_with(std::span<const std::uint8_t> stream) {
        entry_[0] = {"/a.txt", stream};
        return AssetTable({12345, displacement_, entry_, {}, {}});
    }
    mq::context::Displacement displacement_[1] = {{0, 0}};
    mq::context::AssetEntry entry_[1];
};

TEST_F(OneEntryTable, StreamsThatDoNotDecodeGiveNothing) {
    // Brotli of "hello" (quality 11): a complete stream, then cut short, then corrupted.
    static constexpr std::uint8_t hello[] = {0x0b, 0x02, 0x80, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x03};
    ASSERT_EQ(bytes_text(*table_with(hello).fetch("/a.txt")), "hello");
    EXPECT_FALSE(table_with(std::span(hello).first(5)).fetch("/a.txt").has_value());
    static constexpr std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
    EXPECT_FALSE(table_with(garbage).fetch("/a.txt").has_value());
    EXPECT_FALSE(table_with(hello).fetch("/b.txt").has_value());

    // The largest embedded stream spans many 4,096-byte windows; cut anywhere it gives nothing.
    std::span<const std::uint8_t> largest;
    embedded_assets().walk([&](std::string_view, std::span<const std::uint8_t> brotli) {
        if (brotli.size() > largest.size()) largest = brotli;
    });
    ASSERT_GT(largest.size(), 3 * 4096u);
    ASSERT_TRUE(table_with(largest).fetch("/a.txt").has_value());
    for (const std::size_t cut : {std::size_t{4096}, std::size_t{3 * 4096 + 1}, largest.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(table_with(largest.first(cut)).fetch("/a.txt").has_value());
    }
}

TEST(AssetTableLookup, AnEmptyTableFindsNothing) {
    const AssetTable empty({7, {}, {}, {}, {}});
    EXPECT_FALSE(empty.slot_of("/index.html").has_value());
    EXPECT_FALSE(empty.fetch("/index.html").has_value());
    EXPECT_TRUE(empty.script_hashes("/index.html").empty());
}

TEST(AssetTableLookup, PageHashesAreAddedForTheirPageOnly) {
    static constexpr CspHash global[] = {{CspHash::Kind::Script, "'sha256-global'"}};
    static constexpr CspHash own[] = {{CspHash::Kind::Style, "'sha256-own'"}};
    static constexpr mq::context::PageHashes pages[] = {{"/index.html", own}};
    static constexpr mq::context::Displacement one[] = {{0, 0}};
    const AssetTable table({1, {}, {}, global, {99, one, pages}});
    EXPECT_EQ(table.script_hashes("/index.html").size(), 2u);
    EXPECT_EQ(table.script_hashes("/index.html")[1].text, "'sha256-own'");
    EXPECT_EQ(table.script_hashes("/prompt.html").size(), 1u);
}

TEST(PerfectHash, SipHashMatchesReferenceVectors) {
    using mq::context::siphash128;
    // The published SipHash-2-4 128-bit vector for the empty message, key 00..0f.
    const auto reference = siphash128<2, 4>(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, "");
    EXPECT_EQ(reference.w1, 0xe6a825ba047f81a3ULL);
    EXPECT_EQ(reference.w2, 0x930255c71472f66dULL);

    // SipHash-1-3 with key (0, 12345), from an independent implementation; the lengths cover
    // an empty tail, a whole word and a seven-byte tail.
    struct Case {
        std::string message;
        std::uint64_t w1, w2;
    };
    const Case cases[] = {
        {"", 0x45721c87ab36acfbULL, 0x1b225bc107e5246aULL},
        {std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8), 0x18fee22778c82489ULL, 0xc0fed659b30b0613ULL},
        {std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 15), 0x49b67ebeeef5baf1ULL,
         0x4b7f3e84e364413fULL},
        {"/index.html", 0x8ad8869f06d00510ULL, 0x8b169e47182bae50ULL},
    };
    for (const Case& c : cases) {
        const auto hash = siphash128<1, 3>(0, 12345, c.message);
        EXPECT_EQ(hash.w1, c.w1) << c.message.size();
        EXPECT_EQ(hash.w2, c.w2) << c.message.size();
    }

    // The slot follows the stated rule: g picks the pair, then d2 + f1 * d1 + f2 (mod 2^32, mod n).
    static constexpr mq::context::Displacement pairs[] = {{3, 5}, {7, 11}};
    const std::uint64_t w1 = 0x8ad8869f06d00510ULL;
    const std::uint64_t w2 = 0x8b169e47182bae50ULL;
    const auto& pair = pairs[(w1 >> 32) % 2];
    const std::uint32_t expected = pair.d2 + static_cast<std::uint32_t>(w1) * pair.d1 + static_cast<std::uint32_t>(w2);
    EXPECT_EQ(mq::context::perfect_hash_slot(12345, pairs, 9, "/index.html"), expected % 9);
}

}  // namespace
