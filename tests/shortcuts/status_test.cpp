#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "shortcuts/commands.hpp"
#include "shortcuts/refresh.hpp"
#include "shortcuts/startup.hpp"
#include "shortcuts/status.hpp"
#include "support.hpp"

namespace mq {
namespace {

using test::capture_output;
using test::combo;

using Ids = std::vector<std::string>;

class StatusTest : public test::ShortcutsTest {
protected:
    void start() {
        capture_output([&] { app->manage(register_startup_shortcuts(app)); });
    }
    // Prompt "p" on Alt+P, registered through hotkeys whose calls a test can step into.
    std::shared_ptr<test::InterleavingHotkeys> start_interleaved_with_one_prompt() {
        auto interleaving = std::make_shared<test::InterleavingHotkeys>(hotkeys);
        build_app(interleaving);
        set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+P"}])"));
        start();
        return interleaving;
    }
    Ids unregistered() {
        auto ids = unregistered_prompt_shortcuts_command(app);
        EXPECT_TRUE(ids.ok()) << ids.error();
        return ids.ok() ? ids.value() : Ids{};
    }
};

TEST_F(StatusTest, BeforeSetupItSaysSo) {
    auto ids = unregistered_prompt_shortcuts_command(app);
    ASSERT_FALSE(ids.ok());
    EXPECT_EQ(ids.error(), "Shortcut state not initialized");
}

TEST_F(StatusTest, NamesEveryStoredShortcutThatDoesNotWorkForItsPrompt) {
    hotkeys->hold_elsewhere(combo("Alt+E"));
    set_global_store("Alt+G");
    set_prompts_store(Json::parse(R"([
        {"id": "works", "shortcut": "CommandOrControl+Shift+W"},
        {"id": "none", "shortcut": null},
        {"id": "blank", "shortcut": "  "},
        {"id": "garbage", "shortcut": "Ctrl+\u0000+K"},
        {"id": "elsewhere", "shortcut": "Alt+E"},
        {"id": "universal", "shortcut": "Alt+G"}
    ])"));
    start();
    EXPECT_EQ(unregistered(), (Ids{"elsewhere", "garbage", "universal"}));

    // A prompt whose new shortcut was refused keeps its old one registered: the stored, new one
    // does not work.
    ASSERT_FALSE(register_prompt_shortcut_command(app, "works", "Alt+G", true).ok());
    set_prompts_store(Json::parse(R"([{"id": "works", "shortcut": "Alt+G"}, {"id": "new", "shortcut": "Alt+N"}])"));
    EXPECT_EQ(unregistered(), (Ids{"new", "works"}));

    // Stored forms and the canonical form name the same combination.
    ASSERT_TRUE(register_prompt_shortcut_command(app, "new", "alt+n", true).ok());
    EXPECT_EQ(unregistered(), Ids{"works"});
}

// A refresh clears the record before it registers again: an answer from that moment would call
// every prompt's shortcut dead.
TEST_F(StatusTest, WaitsForARunningRefresh) {
    auto interleaving = start_interleaved_with_one_prompt();
    std::future<Ids> answer;
    interleaving->before_next_register([&] {
        answer = std::async(std::launch::async, [&] { return unregistered(); });
        // Given every chance to answer from the half-cleared record.
        EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    });
    capture_output([&] { EXPECT_TRUE(refresh_all_shortcuts(app).ok()); });
    ASSERT_TRUE(answer.valid());
    EXPECT_EQ(answer.get(), Ids{});
}

// A refresh held up while it clears the record, a second refresh behind it, and an answer whose
// wait for them runs out meanwhile: whatever each of them holds, all three end.
TEST_F(StatusTest, AnAnswerPastItsWaitAndRefreshesAllEnd) {
    auto interleaving = start_interleaved_with_one_prompt();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> clearing{false};
    interleaving->before_next_unregister([&] {
        clearing = true;
        released.wait();
    });
    test::Worker refresh([&] { EXPECT_TRUE(refresh_all_shortcuts(app).ok()); });
    ASSERT_TRUE(test::wait_for([&] { return clearing.load(); }, std::chrono::seconds(60)));
    test::Worker second_refresh([&] { EXPECT_TRUE(refresh_all_shortcuts(app).ok()); });
    Result<Ids> stale = Ids{};
    test::Worker answer([&] { stale = unregistered_prompt_shortcuts_command(app, std::chrono::milliseconds(0)); });
    // Given every chance to stop where it waits for the held-up refresh.
    EXPECT_FALSE(test::wait_for([&] { return answer.done(); }, std::chrono::milliseconds(300)));
    release.set_value();
    refresh.finish("the held-up refresh");
    second_refresh.finish("the second refresh");
    answer.finish("the answer");
    EXPECT_TRUE(stale.ok());

    EXPECT_EQ(unregistered(), Ids{});
    EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+P")});
}

}  // namespace
}  // namespace mq
