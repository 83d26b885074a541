#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "context/asset_table.hpp"
#include "context/perfect_hash.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

TEST(PerfectHashLayout, EveryKeyGetsASlotOfItsOwn) {
    for (const std::size_t count : {1u, 2u, 5u, 6u, 9u, 10u, 31u, 64u}) {
        SCOPED_TRACE(count);
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/file-" + std::to_string(i * 7919) + ".js");
        const auto layout = mq::context::find_perfect_hash(keys);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->displacements.size(), (count + 4) / 5);
        ASSERT_EQ(layout->slot_to_key.size(), count);
        EXPECT_EQ(std::set<std::size_t>(layout->slot_to_key.begin(), layout->slot_to_key.end()).size(), count);

        // The lookup that the table does at run time finds each key where the build put it.
        std::vector<mq::context::Displacement> pairs;
        for (const auto& [d1, d2] : layout->displacements) pairs.push_back({d1, d2});
        for (std::size_t slot = 0; slot < count; ++slot)
            EXPECT_EQ(mq::context::perfect_hash_slot(layout->seed, pairs, count, keys[layout->slot_to_key[slot]]), slot);
    }
    EXPECT_FALSE(mq::context::find_perfect_hash({"/a", "/b", "/a"}).has_value());
}

// Runs the configuration generator on a copy of config/ and icons/ changed by `edit`.
class ContextGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mq-context-gen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        reset_config();
        fs::copy(fs::path(MQ_SOURCE_DIR) / "icons", root_ / "icons", fs::copy_options::recursive);
        // The generators are built beside the pages, in the build folder's tools/.
        tool_ = fs::path(MQ_PAGES_DIR).parent_path() / "tools" / "mq_context_gen";
        ASSERT_TRUE(fs::exists(tool_)) << tool_;
    }
    void TearDown() override { fs::remove_all(root_); }

    void reset_config() {
        fs::remove_all(root_ / "config");
        fs::copy(fs::path(MQ_SOURCE_DIR) / "config", root_ / "config", fs::copy_options::recursive);
    }

    void edit(const std::string& file, const std::function<void(Json&)>& change) {
        const fs::path path = root_ / "config" / file;
        Json json = Json::parse(std::ifstream(path));
        change(json);
        std::ofstream(path) << json.dump(2);
    }

    // The exit status and what the generator wrote on standard error.
    std::pair<int, std::string> run() {
        const std::string command = "'" + tool_.string() + "' '" + (root_ / "config" / "app.json").string() + "' '" +
                                    (root_ / "out.cpp").string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[512];
        while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
        const int status = pipe ? pclose(pipe) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    fs::path root_;
    fs::path tool_;
};

TEST_F(ContextGenerator, TheShippedConfigurationGenerates) {
    const auto [status, output] = run();
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(fs::exists(root_ / "out.cpp"));
}

TEST_F(ContextGenerator, BadInputFailsTheBuildWithTheReason) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(Json&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"misspelt window attribute", "app.json", [](Json& j) { j["windows"][0]["widht"] = 1200; },
         "unknown attribute \"widht\""},
        {"unknown setting", "app.json", [](Json& j) { j["csp"] = "default-src 'self'"; }, "unknown member \"csp\""},
        {"version with a pre-release", "app.json", [](Json& j) { j["version"] = "1.1.1-beta"; },
         "pre-release and build parts are not supported"},
        {"short version", "app.json", [](Json& j) { j["version"] = "1.1"; }, "is not MAJOR.MINOR.PATCH"},
        {"version beyond the package's numbers", "app.json", [](Json& j) { j["version"] = "3000000000.0.0"; },
         "is not MAJOR.MINOR.PATCH"},
        {"public key of another form", "app.json",
         [](Json& j) { j["plugins"]["updater"]["pubkey"] = "aGVsbG8K"; }, "pubkey: Invalid public key: expected a comment line and a key line"},
        {"no 32 x 32 icon", "app.json", [](Json& j) { j["bundle"]["icon"] = Json::array({"../icons/128x128.png"}); },
         "no 32 x 32 PNG icon"},
        {"missing icon", "app.json", [](Json& j) { j["bundle"]["icon"].push_back("../icons/none.png"); }, "does not exist"},
        {"permission not in the manifest", "capabilities/default.json",
         [](Json& j) { j["permissions"].push_back("core:window:allow-shwo"); },
         "permission core:window:allow-shwo is not in the manifest of core:window"},
        {"service without a manifest", "capabilities/desktop.json",
         [](Json& j) { j["permissions"].push_back("shell:default"); }, "no manifest for service shell"},
        {"capability for no window", "capabilities/desktop.json", [](Json& j) { j["windows"] = Json::array(); },
         "\"windows\" must not be empty"},
        {"scope on another service", "permissions/os.json",
         [](Json& j) { j["permissions"]["allow-all"] = {{"scope", {{"allow", Json::array()}}}}; },
         "only the opener has a scope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_config();
        edit(c.file, c.change);
        const auto [status, output] = run();
        EXPECT_EQ(status, 1);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

}  // namespace
