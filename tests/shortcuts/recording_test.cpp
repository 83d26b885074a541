#include "shortcuts/recording.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "shortcuts/commands.hpp"
#include "shortcuts/refresh.hpp"
#include "shortcuts/startup.hpp"
#include "shortcuts/status.hpp"
#include "support.hpp"

namespace mq {
namespace {

using test::combo;

class RecordingTest : public test::ShortcutsTest {
protected:
    void SetUp() override {
        ShortcutsTest::SetUp();
        for (const char* label : {"main", "prompt"}) {
            WindowConfig config;
            config.label = label;
            auto created = app->create_window(config);
            ASSERT_TRUE(created.ok()) << created.error();
        }
    }
    fake::FakePageWindow& window(const char* label) { return static_cast<fake::FakePageWindow&>(*app->window(label)); }
};

TEST_F(RecordingTest, PausesOnlyWhileTheConfigurationWindowHasTheFocus) {
    window("main").set_focused(false);
    EXPECT_TRUE(pause_shortcuts_command(app).ok());
    EXPECT_FALSE(hotkeys->paused()) << "paused with the configuration window in the background";

    window("main").set_focused(true);
    EXPECT_TRUE(pause_shortcuts_command(app).ok());
    EXPECT_TRUE(hotkeys->paused());
    EXPECT_TRUE(resume_shortcuts_command(app).ok());
    EXPECT_FALSE(hotkeys->paused());
}

TEST_F(RecordingTest, EndsWhenTheConfigurationWindowLosesTheFocusClosesOrLoadsItsPageAgain) {
    using Kind = WindowEvent::Kind;
    struct Case {
        const char* name;
        const char* label;
        WindowEvent event;
        bool still_paused;
    };
    const Case cases[] = {
        {"focus lost", "main", {Kind::FocusChanged, false, {}}, false},
        {"asked to close", "main", {Kind::CloseRequested, false, {}}, false},
        {"page loaded again", "main", {Kind::PageLoaded, false, {}}, false},
        {"focus gained", "main", {Kind::FocusChanged, true, {}}, true},
        {"the prompt window losing the focus", "prompt", {Kind::FocusChanged, false, {}}, true},
        {"the prompt window's page loaded", "prompt", {Kind::PageLoaded, false, {}}, true},
    };
    window("main").set_focused(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pause_shortcuts_command(app).ok());
        ASSERT_TRUE(hotkeys->paused());
        resume_shortcuts_on_window_event(app, window(c.label), c.event);
        EXPECT_EQ(hotkeys->paused(), c.still_paused);
    }
}

// Another program takes the combinations while the recording has them let go; when the pause ends
// they are no longer ours, and the record must say so: the card is marked, clearing succeeds.
TEST_F(RecordingTest, ShortcutsTakenElsewhereDuringThePauseAreNoLongerCountedAsLive) {
    struct Case {
        const char* name;
        std::function<void()> end_pause;
    };
    const Case cases[] = {
        {"resumed by the page", [&] { EXPECT_TRUE(resume_shortcuts_command(app).ok()); }},
        {"focus lost", [&] { resume_shortcuts_on_window_event(app, window("main"), {WindowEvent::Kind::FocusChanged, false, {}}); }},
    };
    set_global_store("Alt+G");
    set_prompts_store(Json::parse(R"([{"id": "p", "shortcut": "Alt+P"}, {"id": "kept", "shortcut": "Alt+K"}])"));
    test::capture_output([&] { app->manage(register_startup_shortcuts(app)); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* text : {"Alt+G", "Alt+P"}) hotkeys->release_elsewhere(combo(text));
        test::capture_output([&] { ASSERT_TRUE(refresh_all_shortcuts(app).ok()); });
        ASSERT_EQ(registered().size(), 3u);
        window("main").set_focused(true);
        ASSERT_TRUE(pause_shortcuts_command(app).ok());
        for (const char* text : {"Alt+G", "Alt+P"}) hotkeys->hold_elsewhere(combo(text));
        c.end_pause();
        ASSERT_FALSE(hotkeys->paused());
        EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+K")});
        EXPECT_TRUE(test::wait_for(
            [&] {
                auto ids = unregistered_prompt_shortcuts_command(app);
                return ids.ok() && ids.value() == std::vector<std::string>{"p"};
            },
            std::chrono::seconds(60)));
        EXPECT_TRUE(test::wait_for([&] { return !recorded_global(); }, std::chrono::seconds(60)));
        auto cleared = unregister_prompt_shortcut_command(app, "p");
        EXPECT_TRUE(cleared.ok()) << cleared.error();
        cleared = unregister_global_shortcut_command(app);
        EXPECT_TRUE(cleared.ok()) << cleared.error();
        EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+K")});
    }
}

}  // namespace
}  // namespace mq
