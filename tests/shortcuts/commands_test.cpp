#include <gtest/gtest.h>

#include <stdexcept>

#include "shortcuts/commands.hpp"
#include "shortcuts/startup.hpp"
#include "support.hpp"

namespace mq {
namespace {

using test::capture_output;
using test::combo;
using test::parse_error;

class CommandsTest : public test::ShortcutsTest {
protected:
    void start() {
        capture_output([&] { app->manage(register_startup_shortcuts(app)); });
    }
    static std::string outcome(const Result<void>& result) { return result.ok() ? "ok" : result.error(); }
};

TEST_F(CommandsTest, BeforeSetupEveryCommandAnswersTheMissingStateButABadTextComesFirst) {
    const std::string missing = "Shortcut state not initialized";
    EXPECT_EQ(outcome(register_global_shortcut_command(app, "Alt+K")), missing);
    EXPECT_EQ(outcome(unregister_global_shortcut_command(app)), missing);
    EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "p", "Alt+K", true)), missing);
    EXPECT_EQ(outcome(unregister_prompt_shortcut_command(app, "p")), missing);
    EXPECT_EQ(outcome(refresh_all_shortcuts_command(app)), missing);
    EXPECT_EQ(outcome(register_global_shortcut_command(app, "K+Shift")), parse_error("K+Shift"));
    EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "p", "", true)), parse_error(""));
    EXPECT_TRUE(hotkeys->calls().empty());
}

TEST_F(CommandsTest, UniversalShortcutIsRecordedAsGivenAndCanBeSetAgain) {
    start();
    EXPECT_EQ(outcome(register_global_shortcut_command(app, "CommandOrControl+Shift+K")), "ok");
    EXPECT_EQ(outcome(register_global_shortcut_command(app, "CommandOrControl+Shift+K")), "ok");
    EXPECT_EQ(recorded_global(), "CommandOrControl+Shift+K");
    EXPECT_EQ(outcome(register_global_shortcut_command(app, " alt+space")), "ok");
    EXPECT_EQ(recorded_global(), " alt+space");
    EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+Space")});

    EXPECT_EQ(outcome(register_global_shortcut_command(app, "")), parse_error(""));
    EXPECT_EQ(recorded_global(), " alt+space");

    EXPECT_EQ(outcome(unregister_global_shortcut_command(app)), "ok");
    EXPECT_EQ(recorded_global(), std::nullopt);
    EXPECT_TRUE(registered().empty());
    EXPECT_EQ(outcome(unregister_global_shortcut_command(app)), "ok");  // nothing recorded
}

// On purpose: a refused change puts the earlier universal shortcut back, instead of leaving it
// unregistered while the record still names it (and a later unregister failing).
TEST_F(CommandsTest, RefusedUniversalShortcutKeepsTheEarlierOneWorking) {
    set_global_store("Alt+G");
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+P"}])"));
    start();

    EXPECT_EQ(outcome(register_global_shortcut_command(app, "Alt+P")), "alt+KeyP is already registered");
    EXPECT_EQ(recorded_global(), "Alt+G");
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+G")));

    EXPECT_EQ(outcome(unregister_global_shortcut_command(app)), "ok");
    EXPECT_FALSE(hotkeys->is_registered(combo("Alt+G")));
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+P")));
}

TEST_F(CommandsTest, UniversalUnregistrationThatTheServiceRefusesKeepsTheRecord) {
    set_global_store("Alt+G");
    start();
    ASSERT_TRUE(hotkeys->unregister_hotkey(combo("Alt+G")).ok());  // gone behind the record's back
    EXPECT_EQ(outcome(unregister_global_shortcut_command(app)), "alt+KeyG is not registered");
    EXPECT_EQ(recorded_global(), "Alt+G");
}

TEST_F(CommandsTest, PromptShortcutIsRecordedInCanonicalFormAndNamesTheOldOneWhenReplaced) {
    set_prompts_store(Json::parse(R"([{"id": "stored", "shortcut": "Alt+A"}])"));
    start();

    auto first = capture_output([&] {
        EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "new", "CommandOrControl+Shift+K", false)), "ok");
    });
    EXPECT_EQ(first.out + first.err, "");
    EXPECT_EQ(recorded_prompts()["new"], (PromptShortcut{"shift+control+KeyK", false, true}));

    auto again = capture_output([&] {
        EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "new", "Control+Shift+K", true)), "ok");
        EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "stored", "Alt+B", true)), "ok");
    });
    EXPECT_EQ(again.out, "Unregistering old shortcut: shift+control+KeyK\nUnregistering old shortcut: Alt+A\n");
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(recorded_prompts()["new"], (PromptShortcut{"shift+control+KeyK", true, true}));
    EXPECT_EQ(recorded_prompts()["stored"], (PromptShortcut{"alt+KeyB", true, true}));
    EXPECT_FALSE(hotkeys->is_registered(combo("Alt+A")));
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+B")));
}

TEST_F(CommandsTest, PromptWhoseOldShortcutIsGoneStillRegistersTheNewOne) {
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+A"}])"));
    start();
    ASSERT_TRUE(hotkeys->unregister_hotkey(combo("Alt+A")).ok());
    auto printed = capture_output(
        [&] { EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "p", "Alt+B", true)), "ok"); });
    EXPECT_EQ(printed.out, "Unregistering old shortcut: Alt+A\n");
    EXPECT_EQ(printed.err, "Failed to unregister old shortcut: alt+KeyA is not registered\n");
    EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+B")});
}

// On purpose: a refused change puts the prompt's earlier shortcut back, instead of leaving it
// dead under its record.
TEST_F(CommandsTest, RefusedPromptShortcutKeepsTheEarlierOneWorking) {
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+A", "useSelectedText": false},
                                      {"id": "q", "shortcut": "Alt+Q"}])"));
    start();
    std::string error;
    auto printed = capture_output([&] { error = outcome(register_prompt_shortcut_command(app, "p", "Alt+Q", true)); });
    EXPECT_EQ(error, "alt+KeyQ is already registered");
    EXPECT_EQ(printed.out, "Unregistering old shortcut: Alt+A\n");
    EXPECT_EQ(recorded_prompts()["p"], (PromptShortcut{"Alt+A", false, true}));
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+A")));
}

// On purpose: forgetting a prompt whose registration failed does not unregister the combination
// that its actual holder owns, so that holder keeps working.
TEST_F(CommandsTest, ForgettingAPromptThatNeverRegisteredLeavesTheHolderAlone) {
    set_global_store("Alt+S");
    set_prompts_store(Json::parse(R"([{"id": "loser", "shortcut": "Alt+S"}, {"id": "other", "shortcut": "Alt+S"}])"));
    start();
    ASSERT_EQ(recorded_prompts().size(), 2u);

    EXPECT_EQ(outcome(unregister_prompt_shortcut_command(app, "loser")), "ok");
    EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "other", "Alt+O", true)), "ok");
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+S")));
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+O")));
    EXPECT_EQ(recorded_prompts().count("loser"), 0u);
}

TEST_F(CommandsTest, ForgettingAPromptRemovesItsEntryEvenWhenTheServiceRefuses) {
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+A"}, {"id": "q", "shortcut": "Alt+Q"}])"));
    start();
    EXPECT_EQ(outcome(unregister_prompt_shortcut_command(app, "unknown")), "ok");
    EXPECT_EQ(outcome(unregister_prompt_shortcut_command(app, "q")), "ok");
    EXPECT_FALSE(hotkeys->is_registered(combo("Alt+Q")));

    ASSERT_TRUE(hotkeys->unregister_hotkey(combo("Alt+A")).ok());
    EXPECT_EQ(outcome(unregister_prompt_shortcut_command(app, "p")), "alt+KeyA is not registered");
    EXPECT_TRUE(recorded_prompts().empty());
    EXPECT_EQ(outcome(unregister_prompt_shortcut_command(app, "p")), "ok");
}

class InterleavedCommandsTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        build_app(interleaving);
    }
    std::shared_ptr<test::InterleavingHotkeys> interleaving = std::make_shared<test::InterleavingHotkeys>(hotkeys);
};

// Another program takes the earlier combination in the moment it is free: the record then says
// that nothing is held rather than naming a dead registration.
TEST_F(InterleavedCommandsTest, AnEarlierShortcutThatCannotBeRestoredIsNoLongerRegistered) {
    set_global_store("Alt+G");
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+P"}, {"id": "q", "shortcut": "Alt+Q"}])"));
    start();

    interleaving->before_next_register([&] { hotkeys->hold_elsewhere(combo("Alt+G")); });
    std::string error;
    auto printed = capture_output([&] { error = outcome(register_global_shortcut_command(app, "Alt+P")); });
    EXPECT_EQ(error, "alt+KeyP is already registered");
    EXPECT_EQ(printed.err, "Failed to restore the earlier global shortcut: alt+KeyG is already registered by another program\n");
    EXPECT_EQ(recorded_global(), std::nullopt);

    interleaving->before_next_register([&] { hotkeys->hold_elsewhere(combo("Alt+Q")); });
    printed = capture_output([&] { error = outcome(register_prompt_shortcut_command(app, "q", "Alt+P", true)); });
    EXPECT_EQ(error, "alt+KeyP is already registered");
    EXPECT_EQ(printed.err, "Failed to restore the earlier shortcut of 'q': alt+KeyQ is already registered by another program\n");
    EXPECT_FALSE(recorded_prompts()["q"].registered);
    EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+P")});
}

TEST_F(CommandsTest, AHalfLeftByAnExceptionIsRefusedAndTheOtherHalfStillWorks) {
    start();
    auto registry = app->state<ShortcutRegistry>();
    try {
        auto global = registry->global.lock();
        throw std::runtime_error("died while holding the lock");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(outcome(register_global_shortcut_command(app, "Alt+G")), "Failed to access shortcut state");
    EXPECT_EQ(outcome(unregister_global_shortcut_command(app)), "Failed to access shortcut state");
    EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "p", "Alt+P", true)), "ok");

    try {
        auto map = registry->prompt_shortcuts.lock();
        throw std::runtime_error("died while holding the lock");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(outcome(register_prompt_shortcut_command(app, "p", "Alt+Q", true)), "Failed to access prompt shortcuts state");
    EXPECT_EQ(outcome(unregister_prompt_shortcut_command(app, "p")), "Failed to access prompt shortcuts state");
    EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+P")});
    // The refresh passes over both halves and still succeeds.
    EXPECT_EQ(outcome(refresh_all_shortcuts_command(app)), "ok");
}

}  // namespace
}  // namespace mq
