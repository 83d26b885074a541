// The JSON store through its native interface: sharing, defaults, when and how files are written.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>

#include "framework/services/store.hpp"
#include "store_fixture.hpp"

namespace mq {
namespace {

using namespace std::chrono_literals;
using test::read_text;
using test::wait_for;
using test::write_text;

std::string test_quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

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

// The stores are the user's alone whatever the umask: a folder the store makes is 0700, a file
// it writes 0600, also where an earlier version left the file readable by others.
TEST_F(StoreTest, WrittenFilesAndFoldersArePrivateWhateverTheUmask) {
    const mode_t before = ::umask(022);
    const std::filesystem::path data = folder() / "share" / "com.tenbrooke.marrow-quill";
    {
        StoreService service(data);
        auto settings = open(service, "settings.json", Json::object(), AutoSave::off());
        ASSERT_TRUE(settings);
        ASSERT_TRUE(settings->set("SHOW_DIFF", false).ok());
        ASSERT_TRUE(settings->save().ok());
        write_text(data / "prompts.json", "{}");
        std::filesystem::permissions(data / "prompts.json", std::filesystem::perms(0644));
        auto prompts = open(service, "prompts.json", Json::object(), AutoSave::off());
        ASSERT_TRUE(prompts);
        ASSERT_TRUE(prompts->set("prompts", Json::array()).ok());
        ASSERT_TRUE(prompts->save().ok());
    }
    ::umask(before);
    auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(mode(folder() / "share"), 0700u);
    EXPECT_EQ(mode(data), 0700u);
    EXPECT_EQ(mode(data / "settings.json"), 0600u);
    EXPECT_EQ(mode(data / "prompts.json"), 0600u);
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

// A file the store cannot use is moved aside when the store is created, with nothing lost; the
// store starts from its defaults and says why and where the file went until it is written.
TEST_F(StoreTest, UnusableFileIsKeptAsideAtOnce) {
    const std::size_t mib16 = 16u * 1024 * 1024;
    // {"prompts": [[...]]} with `arrays` levels of arrays under the object.
    auto nested = [](std::size_t arrays) {
        return "{\"prompts\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    // A store object of exactly `bytes` bytes.
    auto sized = [](std::size_t bytes) {
        const std::string head = "{\"prompts\": [], \"pad\": \"";
        return head + std::string(bytes - head.size() - 2, 'x') + "\"}";
    };
    struct Case {
        std::string what;
        std::string content;
        std::string problem;  // empty: the file is read
    };
    const std::vector<Case> cases = {
        {"64 levels", nested(63), ""},
        {"65 levels", nested(64), "nests deeper than 64 levels"},
        {"100,000 levels", nested(100000), "nests deeper than 64 levels"},
        {"brackets inside strings do not nest", "{\"p\": \"" + std::string(1000, '[') + "\"}", ""},
        {"16 MiB", sized(mib16), ""},
        {"16 MiB and one byte", sized(mib16 + 1), "is larger than 16 MiB"},
        {"cut short", "{\"prompts\": [", "is not valid JSON"},
        {"empty", "", "is not valid JSON"},
        {"an array", "[1, 2]", "does not hold a JSON object"},
        {"a text", "\"text\"", "does not hold a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        write_text(file("prompts.json"), c.content);
        testing::internal::CaptureStderr();
        StoreService service(folder());
        auto store = open(service, "prompts.json", {{"prompts", Json::array()}});
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(store);
        if (c.problem.empty()) {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(store->load_problem(), std::nullopt);
            EXPECT_TRUE(store->has("prompts"));
            EXPECT_EQ(folder_names(), (std::vector<std::string>{"prompts.json"}));
            continue;
        }
        EXPECT_EQ(store->snapshot(), (Json{{"prompts", Json::array()}}));
        auto problem = store->load_problem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->message.rfind("Store file " + test_quoted(file("prompts.json")) + " " + c.problem, 0), 0u)
            << problem->message;
        auto names = folder_names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind("prompts.json.corrupt-", 0), 0u) << names[0];
        EXPECT_EQ(problem->kept_as, file(names[0]));
        EXPECT_EQ(printed.rfind("Failed to read store file " + test_quoted(file("prompts.json")) + ": it " + c.problem, 0),
                  0u)
            << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_TRUE(read_text(file(names[0])) == c.content) << "the copy kept aside differs from the file";
        // Answering a reader walks the whole store: it must not be the file's nesting.
        EXPECT_EQ(store->snapshot().dump(), R"({"prompts":[]})");

        ASSERT_TRUE(store->set("prompts", Json::array({{{"id", "new"}}})).ok());
        ASSERT_TRUE(store->save().ok());
        EXPECT_EQ(store->load_problem(), std::nullopt) << "the store's own file is written now";
        EXPECT_EQ(Json::parse(read_text(file("prompts.json")))["prompts"][0]["id"], "new");
        EXPECT_EQ(folder_names().size(), 2u);
    }
}

TEST_F(StoreTest, UnreadableFileThatCannotBeMovedIsNeverWrittenOver) {
    // The copy's name would be longer than a file name may be, so the rename fails.
    const std::string name = std::string(240, 'p') + ".json";
    write_text(file(name), "{broken");
    StoreService service(folder());
    auto store = open(service, name, {{"prompts", Json::array()}});
    ASSERT_TRUE(store);
    auto problem = store->load_problem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kept_as, std::nullopt);

    ASSERT_TRUE(store->set("prompts", Json::array({"x"})).ok());
    auto saved = store->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("the unreadable file could not be kept as"), std::string::npos) << saved.error();
    EXPECT_EQ(read_text(file(name)), "{broken");
    EXPECT_EQ(store->snapshot(), (Json{{"prompts", Json::array()}}));
    service.on_exit();
    EXPECT_EQ(read_text(file(name)), "{broken");
}

// The exit writes every store, except one that holds only its defaults over a file it could not
// read: the user may have put a repaired file back in the meantime.
TEST_F(StoreTest, ExitLeavesAFileTheUserPutBackAfterAnUnreadableOne) {
    write_text(file("prompts.json"), "{broken");
    write_text(file("theme.json"), "{broken");
    StoreService service(folder());
    auto prompts = open(service, "prompts.json", {{"prompts", Json::array()}});
    auto theme = open(service, "theme.json", {{"theme", "system"}}, AutoSave::off());
    ASSERT_TRUE(prompts && theme);
    const std::string repaired = R"({"prompts": [{"id": "mine"}]})";
    write_text(file("prompts.json"), repaired);
    ASSERT_TRUE(theme->set("theme", "dark").ok());
    service.on_exit();
    EXPECT_EQ(read_text(file("prompts.json")), repaired);
    EXPECT_EQ(Json::parse(read_text(file("theme.json"))), (Json{{"theme", "dark"}}));
}

// What cannot be saved is not kept in memory either: readers see what the file holds.
TEST_F(StoreTest, FailedWriteLeavesTheStoreAsTheFileHoldsIt) {
    const std::string nest64 = std::string(63, '[') + std::string(63, ']');
    struct Case {
        std::string what;
        std::function<Json()> value;                  // set under "prompts"
        std::function<void()> break_folder = [] {};  // makes the write fail
        std::string error;                            // empty: saved
    };
    const std::vector<Case> cases = {
        {"the folder's place is taken by a directory", [] { return Json::array({"edit"}); },
         [&] {
             std::filesystem::remove(file("prompts.json"));
             std::filesystem::create_directory(file("prompts.json"));
         },
         "Failed to write store file"},
        {"the folder is gone and a file is in its place", [] { return Json::array({"edit"}); },
         [&] {
             std::filesystem::remove_all(folder());
             write_text(folder(), "");
         },
         "Failed to create the folder"},
        {"64 levels in the file", [&] { return Json::parse(nest64); }, {}, ""},
        {"65 levels in the file", [&] { return Json::array({Json::parse(nest64)}); }, {}, "would nest deeper than 64 levels"},
        {"larger than 16 MiB", [] { return Json::array({std::string(16u * 1024 * 1024, 'x')}); }, {},
         "would be larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        write_text(file("prompts.json"), R"({"prompts": ["saved"]})");
        StoreService service(folder());
        auto store = open(service, "prompts.json", Json::object(), AutoSave{20ms});
        ASSERT_TRUE(store);
        if (c.break_folder) c.break_folder();
        ASSERT_TRUE(store->set("prompts", c.value()).ok());
        auto saved = store->save();
        if (c.error.empty()) {
            ASSERT_TRUE(saved.ok()) << saved.error();
            EXPECT_EQ(Json::parse(read_text(file("prompts.json")))["prompts"], c.value());
            continue;
        }
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.error().find(c.error), std::string::npos) << saved.error();
        EXPECT_EQ(store->get("prompts"), Json::array({"saved"}));

        // The same for a write after the short delay.
        ASSERT_TRUE(store->set("prompts", c.value()).ok());
        EXPECT_TRUE(wait_for([&] { return store->get("prompts") == Json::array({"saved"}); }, 30s))
            << "the delayed write failed and the store kept the change";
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
        // The program's own things in the data folder: the web views' data, copies kept aside.
        "webview", "prompts.json.corrupt-20250102T030405Z", "x.corrupt-1",
    };
    for (const auto& name : refused) {
        auto store = service.open(name);
        ASSERT_FALSE(store.ok()) << name;
        EXPECT_EQ(store.error().rfind("Invalid store name ", 0), 0u) << store.error();
    }
    for (const std::string name : {"settings.json", "global-shortcut.json", "a..b", "webview.json", "corrupt"}) {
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
