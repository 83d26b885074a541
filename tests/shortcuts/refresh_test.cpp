#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "shortcuts/commands.hpp"
#include "shortcuts/refresh.hpp"
#include "shortcuts/startup.hpp"
#include "support.hpp"

namespace mq {
namespace {

using test::capture_output;
using test::combo;
using test::parse_error;
using test::sorted_lines;

class RefreshTest : public test::ShortcutsTest {
protected:
    void start() {
        capture_output([&] { app->manage(register_startup_shortcuts(app)); });
    }
};

TEST_F(RefreshTest, EmptyStoresUnregisterEverythingRecorded) {
    set_global_store("Alt+G");
    set_prompts_store(Json::parse(R"([{"id": "a", "shortcut": "Alt+A"}, {"id": "b", "shortcut": "Alt+G"}])"));
    start();
    ASSERT_TRUE(store("global-shortcut.json")->remove("shortcut"));
    set_prompts_store(Json::array());

    auto printed = capture_output([&] { refresh_shortcuts_on_focus(app); });
    EXPECT_EQ(printed.out, "Refreshed all shortcuts on app focus\n");
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(recorded_global(), std::nullopt);
    EXPECT_TRUE(recorded_prompts().empty());
    EXPECT_TRUE(registered().empty());
}

TEST_F(RefreshTest, ReloadsBothHalvesFromTheStoresAndKeepsFailedEntries) {
    set_global_store("Alt+G");
    set_prompts_store(Json::parse(R"([{"id": "gone", "shortcut": "Alt+X"}])"));
    start();

    set_global_store(" Alt+H ");
    set_prompts_store(Json::parse(R"([
        {"id": "kept", "shortcut": "Alt+K", "useSelectedText": false},
        {"id": "bad", "shortcut": "CommandOrControl+"},
        {"id": "clash", "shortcut": "alt+h"}
    ])"));
    auto printed = capture_output([&] { EXPECT_TRUE(refresh_all_shortcuts_command(app).ok()); });
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(sorted_lines(printed.err),
              (std::vector<std::string>{
                  "Failed to parse prompt shortcut for 'bad': " + parse_error("CommandOrControl+"),
                  "Failed to register prompt shortcut for 'clash': alt+KeyH is already registered",
              }));
    EXPECT_EQ(recorded_global(), " Alt+H ");
    const PromptShortcutMap expected{
        {"kept", {"Alt+K", false, true}},
        {"bad", {"CommandOrControl+", true, false}},
        {"clash", {"alt+h", true, false}},
    };
    EXPECT_EQ(recorded_prompts(), expected);
    EXPECT_EQ(registered(), (std::vector<KeyCombo>{combo("Alt+H"), combo("Alt+K")}));
}

TEST_F(RefreshTest, UniversalShortcutFailuresArePrintedWithoutTheText) {
    start();
    set_global_store("K+Alt");
    auto printed = capture_output([&] { refresh_shortcuts_on_focus(app); });
    EXPECT_EQ(printed.err, "Failed to parse global shortcut: " + parse_error("K+Alt") + "\n");

    set_global_store("Alt+E");
    hotkeys->hold_elsewhere(combo("Alt+E"));
    printed = capture_output([&] { refresh_shortcuts_on_focus(app); });
    EXPECT_EQ(printed.err, "Failed to register global shortcut: alt+KeyE is already registered by another program\n");
    EXPECT_EQ(printed.out, "Refreshed all shortcuts on app focus\n");
    EXPECT_EQ(recorded_global(), std::nullopt);
}

TEST_F(RefreshTest, BeforeSetupTheFocusRefreshSaysSo) {
    auto printed = capture_output([&] { refresh_shortcuts_on_focus(app); });
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "Failed to refresh shortcuts on focus: Shortcut state not initialized\n");
}

class InterleavedRefreshTest : public RefreshTest {
protected:
    void SetUp() override {
        RefreshTest::SetUp();
        build_app(interleaving);
    }
    // A refresh that `work`, another task, runs into after the refresh read the stores and before
    // it recorded; the task may have to wait for the refresh.
    void refresh_with_task_between(std::function<void()> work) {
        std::unique_ptr<test::Worker> task;
        interleaving->before_next_register([&] {
            task = std::make_unique<test::Worker>(std::move(work));
            // Given every chance to slip in before the refresh goes on.
            (void)test::wait_for([&] { return task->done(); }, std::chrono::milliseconds(300));
        });
        capture_output([&] { EXPECT_TRUE(refresh_all_shortcuts(app).ok()); });
        ASSERT_TRUE(task);
        task->finish("the task during the refresh");
    }
    void refresh_with_command_between(Result<void> (*command)(const AppHandle&)) {
        refresh_with_task_between([this, command] { EXPECT_TRUE(command(app).ok()); });
    }
    static std::vector<KeyCombo> combos(const std::vector<std::string>& texts) {
        std::vector<KeyCombo> parsed;
        for (const auto& text : texts) parsed.push_back(combo(text));
        return parsed;
    }
    std::shared_ptr<test::InterleavingHotkeys> interleaving = std::make_shared<test::InterleavingHotkeys>(hotkeys);
};

// A prompt command that lands between the refresh's clearing and its recording must not leave a
// registration behind that nobody records.
TEST_F(InterleavedRefreshTest, APromptCommandDuringTheRefreshStaysRecorded) {
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+P"}])"));
    start();
    refresh_with_task_between([&] { EXPECT_TRUE(register_prompt_shortcut_command(app, "p", "Alt+P", true).ok()); });
    EXPECT_TRUE(recorded_prompts()["p"].registered);

    EXPECT_TRUE(unregister_prompt_shortcut_command(app, "p").ok());
    EXPECT_TRUE(registered().empty());
}

TEST_F(InterleavedRefreshTest, OverlappingRefreshesEndWithEveryRegistrationRecorded) {
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+P"}, {"id": "q", "shortcut": "Alt+Q"}])"));
    start();
    refresh_with_task_between([&] { EXPECT_TRUE(refresh_all_shortcuts(app).ok()); });
    EXPECT_EQ(registered().size(), 2u);

    EXPECT_TRUE(unregister_prompt_shortcut_command(app, "p").ok());
    EXPECT_TRUE(unregister_prompt_shortcut_command(app, "q").ok());
    EXPECT_TRUE(registered().empty());
}

// The page saves a prompt's new shortcut and then asks for it (unregister, then register) while a
// focus refresh runs, one that read the new text and registered it before the commands came.
TEST_F(InterleavedRefreshTest, AShortcutSavedDuringTheRefreshEndsRegistered) {
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+A"}])"));
    start();
    interleaving->before_next_unregister(
        [&] { set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+B"}])")); });
    Result<void> unregistered_answer;
    Result<void> registered_answer;
    std::unique_ptr<test::Worker> page;
    interleaving->after_next_register([&] {
        page = std::make_unique<test::Worker>([&] {
            unregistered_answer = unregister_prompt_shortcut_command(app, "p");
            registered_answer = register_prompt_shortcut_command(app, "p", "Alt+B", true);
        });
        // Given every chance to run before the refresh records what it registered.
        (void)test::wait_for([&] { return page->done(); }, std::chrono::seconds(1));
    });
    capture_output([&] { EXPECT_TRUE(refresh_all_shortcuts(app).ok()); });
    ASSERT_TRUE(page);
    page->finish("the page's commands");
    EXPECT_TRUE(unregistered_answer.ok()) << unregistered_answer.error();
    EXPECT_TRUE(registered_answer.ok()) << registered_answer.error();
    EXPECT_EQ(registered(), combos({"Alt+B"}));
    EXPECT_TRUE(recorded_prompts()["p"].registered);
}

struct PromptCommand {
    const char* name;
    Result<void> (*run)(const AppHandle&);
    PromptShortcutMap recorded;
    std::vector<std::string> registered;
    friend void PrintTo(const PromptCommand& c, std::ostream* os) { *os << c.name; }
};

class PromptCommandDuringRefreshTest : public InterleavedRefreshTest,
                                       public testing::WithParamInterface<PromptCommand> {};

// The page changes a prompt's shortcut, or adds a prompt, after the refresh read the store and
// before it recorded: the store still holds what the refresh read, and the user's newer setting
// must stay registered and recorded.
TEST_P(PromptCommandDuringRefreshTest, WinsOverWhatTheRefreshRead) {
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+P"}])"));
    start();
    refresh_with_command_between(GetParam().run);
    EXPECT_EQ(recorded_prompts(), GetParam().recorded);
    EXPECT_EQ(registered(), combos(GetParam().registered));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PromptCommandDuringRefreshTest,
    testing::Values(
        PromptCommand{"Changed",
                      [](const AppHandle& a) { return register_prompt_shortcut_command(a, "p", "Alt+N", false); },
                      {{"p", {"alt+KeyN", false, true}}},
                      {"Alt+N"}},
        PromptCommand{"Created",
                      [](const AppHandle& a) { return register_prompt_shortcut_command(a, "q", "Alt+Q", true); },
                      {{"p", {"Alt+P", true, true}}, {"q", {"alt+KeyQ", true, true}}},
                      {"Alt+P", "Alt+Q"}},
        PromptCommand{"Cleared", [](const AppHandle& a) { return unregister_prompt_shortcut_command(a, "p"); }, {}, {}}),
    [](const testing::TestParamInfo<PromptCommand>& info) { return std::string(info.param.name); });

struct UniversalCommand {
    const char* name;
    Result<void> (*run)(const AppHandle&);
    std::optional<std::string> recorded;
    std::vector<std::string> registered;
    friend void PrintTo(const UniversalCommand& c, std::ostream* os) { *os << c.name; }
};

class UniversalCommandDuringRefreshTest : public InterleavedRefreshTest,
                                          public testing::WithParamInterface<UniversalCommand> {};

// The page changes the universal shortcut while a focus refresh runs, after the refresh read the
// store and before it recorded: the store still holds the old text (the page writes it once the
// command has answered), and the user's newer setting must win.
TEST_P(UniversalCommandDuringRefreshTest, WinsOverTheTextTheRefreshRead) {
    set_global_store("Alt+S");
    start();
    refresh_with_command_between(GetParam().run);
    EXPECT_EQ(recorded_global(), GetParam().recorded);
    EXPECT_EQ(registered(), combos(GetParam().registered));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UniversalCommandDuringRefreshTest,
    testing::Values(
        UniversalCommand{"Set", [](const AppHandle& a) { return register_global_shortcut_command(a, "Alt+C"); }, "Alt+C",
                         {"Alt+C"}},
        UniversalCommand{"Cleared", [](const AppHandle& a) { return unregister_global_shortcut_command(a); }, std::nullopt,
                         {}}),
    [](const testing::TestParamInfo<UniversalCommand>& info) { return std::string(info.param.name); });

// Two refreshes that read the same store: one registers, the other is refused; the record names
// the registration whichever records last.
TEST_F(InterleavedRefreshTest, OverlappingRefreshesKeepTheUniversalShortcutRegisteredAndRecorded) {
    set_global_store("Alt+S");
    start();
    refresh_with_task_between([&] { EXPECT_TRUE(refresh_all_shortcuts(app).ok()); });
    EXPECT_EQ(recorded_global(), "Alt+S");
    EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+S")});
}

}  // namespace
}  // namespace mq
