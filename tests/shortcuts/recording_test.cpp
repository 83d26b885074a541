#include "shortcuts/recording.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace mq {
namespace {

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

}  // namespace
}  // namespace mq
