// The JSON store through its native interface: sharing, defaults, when and how files are written.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>

#include "framework/services/store.hpp"
#include "store_fixture.hpp"

namespace mq {
namespace {

using namespace std::chrono_literals;
using test::read_text;
using test::wait_for;
using test::write_text;

class StoreTest : public test::TempFolderTest {
protected:
    std::shared_ptr<JsonStore> open(StoreService& service, const std::string& name, Json defaults = Json::object(),
                                    AutoSave auto_save = {}) {
        auto store = service.open(name, std::move(defaults), auto_save);
        EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error());
        return store.ok() ? store.value() : nullptr;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(folder())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(StoreTest, OneStorePerFileFirstOpenersDefaultsWin) {
    write_text(file("settings.json"), R"({"SHOW_DIFF": false, "extra": 1})");
    StoreService service(folder());
    auto first = open(service, "settings.json",
                      {{"SHOW_DIFF", true}, {"OPENAI_STREAMING_ENABLED", true}, {"BETA_CHANNEL_ENABLED", false}});
    auto second = open(service, "settings.json", {{"BETA_CHANNEL_ENABLED", true}, {"LATE", 1}});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->rid(), second->rid());
    EXPECT_EQ(service.find("settings.json"), first);
    EXPECT_EQ(first->snapshot(), (Json{{"SHOW_DIFF", false},
                                       {"OPENAI_STREAMING_ENABLED", true},
                                       {"BETA_CHANNEL_ENABLED", false},
                                       {"extra", 1}}));

    // A change through one opener is what the other reads, before any write.
    ASSERT_TRUE(first->set("theme", "dark").ok());
    EXPECT_EQ(second->get("theme"), Json("dark"));
    EXPECT_TRUE(second->remove("theme"));
    EXPECT_FALSE(first->has("theme"));
    EXPECT_FALSE(first->remove("theme"));
    EXPECT_EQ(first->get("theme"), std::nullopt);

    auto other = open(service, "theme.json");
    ASSERT_TRUE(other);
    EXPECT_NE(other->rid(), first->rid());
}

TEST_F(StoreTest, ReadersSeeKeysInByteOrder) {
    StoreService service(folder());
    auto store = open(service, "s.json", {{"b", 2}, {"a", 1}, {"B", 0}});
    ASSERT_TRUE(store);
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(store->values(), (std::vector<Json>{0, 1, 2}));
    EXPECT_EQ(store->entries().front(), (std::pair<std::string, Json>{"B", 0}));
    EXPECT_EQ(store->length(), 3u);
    store->clear();
    EXPECT_EQ(store->length(), 0u);
    store->reset();
    EXPECT_EQ(store->snapshot(), (Json{{"a", 1}, {"b", 2}, {"B", 0}}));
}

TEST_F(StoreTest, BurstOfChangesGivesOneDebouncedWriteWithTheLastValues) {
    StoreService service(folder());
    auto store = open(service, "theme.json", {{"theme", "system"}}, AutoSave{300ms});
    auto untouched = open(service, "settings.json", {{"SHOW_DIFF", true}});
    ASSERT_TRUE(store && untouched);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(store->set("count", i).ok());
    ASSERT_TRUE(store->set("theme", "dark").ok());
    EXPECT_FALSE(exists("theme.json")) << "written before the debounce delay";

    ASSERT_TRUE(wait_for([&] { return exists("theme.json"); }));
    EXPECT_EQ(Json::parse(read_text(file("theme.json"))), (Json{{"count", 49}, {"theme", "dark"}}));
    // An opened store that nobody changed is not written.
    EXPECT_FALSE(exists("settings.json"));
}

TEST_F(StoreTest, DefaultDelayWritesShortlyAfterAChange) {
    StoreService service(folder());
    auto store = open(service, "theme.json");
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("theme", "light").ok());
    ASSERT_TRUE(wait_for([&] { return exists("theme.json"); }));
    EXPECT_EQ(Json::parse(read_text(file("theme.json")))["theme"], "light");
}

TEST_F(StoreTest, SaveWritesNowInTheFileFormat) {
    StoreService service(folder());
    auto store = open(service, "prompts.json", Json::object(), AutoSave::off());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store
                    ->set("prompts", Json::parse(R"([{"name": "Fix", "id": "b", "createdAt": 1735689600123,
                                                      "temperature": 0.1, "meta": {"z": [], "ä": 1, "a": {}}, "Zed": "ü"}])"))
                    .ok());
    ASSERT_TRUE(store->set("a", true).ok());
    EXPECT_FALSE(exists("prompts.json"));
    ASSERT_TRUE(store->save().ok());
    EXPECT_EQ(read_text(file("prompts.json")),
              "{\n"
              "  \"a\": true,\n"
              "  \"prompts\": [\n"
              "    {\n"
              "      \"Zed\": \"ü\",\n"
              "      \"createdAt\": 1735689600123,\n"
              "      \"id\": \"b\",\n"
              "      \"meta\": {\n"
              "        \"a\": {},\n"
              "        \"z\": [],\n"
              "        \"ä\": 1\n"
              "      },\n"
              "      \"name\": \"Fix\",\n"
              "      \"temperature\": 0.1\n"
              "    }\n"
              "  ]\n"
              "}");
    // What was written reads back equal, numbers included.
    Json before = store->snapshot();
    ASSERT_TRUE(store->reload().ok());
    EXPECT_EQ(store->snapshot(), before);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"prompts.json"})) << "temporary files left behind";
}

TEST_F(StoreTest, TextThatIsNotUtf8IsRefused) {
    StoreService service(folder());
    auto store = open(service, "s.json");
    ASSERT_TRUE(store);
    auto refused = store->set("k", std::string("\xff\xfe"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Store keys and values must be UTF-8 text");
    EXPECT_FALSE(store->has("k"));
}

TEST_F(StoreTest, ExitWritesEveryOpenStore) {
    auto service = std::make_unique<StoreService>(folder());
    auto fresh = open(*service, "settings.json", {{"SHOW_DIFF", true}});
    auto changed = open(*service, "theme.json", {{"theme", "system"}}, AutoSave{std::chrono::minutes(10)});
    ASSERT_TRUE(fresh && changed);
    ASSERT_TRUE(changed->set("theme", "dark").ok());
    service->on_exit();
    EXPECT_EQ(Json::parse(read_text(file("settings.json"))), (Json{{"SHOW_DIFF", true}}));
    EXPECT_EQ(Json::parse(read_text(file("theme.json"))), (Json{{"theme", "dark"}}));

    // A change still waiting when the service goes away is written too.
    ASSERT_TRUE(changed->set("theme", "light").ok());
    service.reset();
    EXPECT_EQ(Json::parse(read_text(file("theme.json"))), (Json{{"theme", "light"}}));
}

TEST_F(StoreTest, UnusableFileIsKeptAsideBeforeItIsReplaced) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"prompts\": [", "is not valid JSON"},
        {"", "is not valid JSON"},
        {"[1, 2]", "does not hold a JSON object"},
        {"\"text\"", "does not hold a JSON object"},
    };
    for (const auto& [content, problem] : cases) {
        SCOPED_TRACE(content);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        write_text(file("prompts.json"), content);
        StoreService service(folder());
        auto store = open(service, "prompts.json", {{"prompts", Json::array()}});
        ASSERT_TRUE(store);
        EXPECT_EQ(store->snapshot(), (Json{{"prompts", Json::array()}}));
        ASSERT_TRUE(store->load_problem());
        EXPECT_NE(store->load_problem()->find(file("prompts.json").string()), std::string::npos);
        EXPECT_NE(store->load_problem()->find(problem), std::string::npos) << *store->load_problem();
        EXPECT_EQ(read_text(file("prompts.json")), content) << "touched before any write";

        ASSERT_TRUE(store->set("prompts", Json::array({{{"id", "new"}}})).ok());
        ASSERT_TRUE(store->save().ok());
        auto names = folder_names();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "prompts.json");
        EXPECT_EQ(names[1].rfind("prompts.json.corrupt-", 0), 0u) << names[1];
        EXPECT_EQ(read_text(file(names[1])), content);
        EXPECT_EQ(Json::parse(read_text(file("prompts.json")))["prompts"][0]["id"], "new");

        // Kept once: the next write replaces only the store's own file.
        ASSERT_TRUE(store->save().ok());
        EXPECT_EQ(folder_names().size(), 2u);
    }
}

TEST_F(StoreTest, ReloadTakesTheFileAgainAndKeepsTheStoreWhenItCannot) {
    StoreService service(folder());
    auto store = open(service, "s.json", {{"d", 1}}, AutoSave::off());
    ASSERT_TRUE(store);
    auto missing = store->reload();
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("does not exist"), std::string::npos);

    write_text(file("s.json"), R"({"x": 2})");
    ASSERT_TRUE(store->reload().ok());
    EXPECT_EQ(store->snapshot(), (Json{{"d", 1}, {"x", 2}}));
    ASSERT_TRUE(store->reload(/*ignore_defaults=*/true).ok());
    EXPECT_EQ(store->snapshot(), (Json{{"x", 2}}));

    write_text(file("s.json"), "{oops");
    auto broken = store->reload();
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("is not valid JSON"), std::string::npos) << broken.error();
    EXPECT_EQ(store->snapshot(), (Json{{"x", 2}}));
}

TEST_F(StoreTest, NamesThatAreNotPlainFileNamesAreRefused) {
    StoreService service(folder());
    const std::vector<std::string> refused = {
        "", ".", "..", "../settings.json", "a/b.json", "/etc/passwd", "a\\b.json", ".hidden.json",
        std::string("a\0b", 3),
    };
    for (const auto& name : refused) {
        auto store = service.open(name);
        ASSERT_FALSE(store.ok()) << name;
        EXPECT_EQ(store.error().rfind("Invalid store name ", 0), 0u) << store.error();
    }
    for (const std::string name : {"settings.json", "global-shortcut.json", "a..b"}) {
        EXPECT_TRUE(service.open(name).ok()) << name;
    }
    EXPECT_FALSE(service.open("x.json", Json::array()).ok());
}

TEST_F(StoreTest, ReaderNeverSeesAHalfWrittenFile) {
    StoreService service(folder());
    auto store = open(service, "prompts.json", Json::object(), AutoSave::off());
    ASSERT_TRUE(store);
    const Json small = {{"prompts", Json::array({"a"})}};
    const Json large = {{"prompts", Json::array({std::string(1000000, 'x')})}};
    ASSERT_TRUE(store->set("prompts", small["prompts"]).ok());
    ASSERT_TRUE(store->save().ok());

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            std::string text = read_text(file("prompts.json"));
            Json parsed = Json::parse(text, nullptr, false);
            if (parsed.is_discarded() || (parsed != small && parsed != large)) ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(store->set("prompts", (i % 2 ? small : large)["prompts"]).ok());
        ASSERT_TRUE(store->save().ok());
    }
    EXPECT_TRUE(wait_for([&] { return reads > 20; }));
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

TEST_F(StoreTest, KillDuringWritesLeavesAWholeFile) {
    const Json first = {{"prompts", Json::array({{{"id", "kept"}}})}};
    write_text(file("prompts.json"), first.dump(2));
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        StoreService service(folder());
        auto store = service.open("prompts.json", Json::object(), AutoSave::off());
        if (!store) _exit(2);
        for (int i = 0;; ++i) {
            Json prompts = Json::array();
            for (int n = 0; n <= i % 50; ++n) prompts.push_back({{"id", std::to_string(n)}, {"text", std::string(4000, 'p')}});
            (void)store.value()->set("prompts", prompts);
            (void)store.value()->save();
        }
    }
    // Let it replace the file a good number of times, then kill it mid-burst.
    std::set<std::filesystem::file_time_type> seen;
    bool busy = wait_for([&] {
        std::error_code ec;
        seen.insert(std::filesystem::last_write_time(file("prompts.json"), ec));
        return seen.size() > 20;
    });
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(busy);
    ASSERT_TRUE(WIFSIGNALED(status));

    Json left = Json::parse(read_text(file("prompts.json")), nullptr, false);
    ASSERT_FALSE(left.is_discarded()) << "the kill left a broken file";
    ASSERT_TRUE(left["prompts"].is_array());
    EXPECT_TRUE(left == first || left["prompts"][0]["id"] == "0");
}

}  // namespace
}  // namespace mq
