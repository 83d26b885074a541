#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "copy_paste/copy_paste.hpp"
#include "focus/focus.hpp"
#include "framework/app.hpp"
#include "platform/fake/fake_foreground.hpp"
#include "platform/fake/fake_keys.hpp"

namespace mq {
namespace {

TEST(FocusPreviousWindow, NothingSavedFailsWithoutAskingTheWindowSystem) {
    fake::FakeForeground foreground;
    auto restored = focus_previous_window(foreground, std::nullopt);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), "No previous window to restore");
    EXPECT_TRUE(foreground.activations().empty());
}

TEST(FocusPreviousWindow, ReturnsOnlyOnceASlowWindowManagerHasMovedTheFocus) {
    fake::FakeForeground foreground;
    foreground.set_current(7);
    foreground.delay_activations(25);
    ASSERT_TRUE(focus_previous_window(foreground, 0x2a00003).ok());

    ASSERT_EQ(foreground.activations().size(), 1u);
    EXPECT_EQ(foreground.activations()[0].window, 0x2a00003u);
    EXPECT_EQ(foreground.focused(), 0x2a00003u);
}

TEST(FocusPreviousWindow, AFocusThatNeverArrivesOrAWindowThatHasGoneIsNoFailure) {
    fake::FakeForeground refusing;
    refusing.set_current(7);
    refusing.refuse_activations();
    ASSERT_TRUE(focus_previous_window(refusing, 41).ok());
    EXPECT_EQ(refusing.focused(), 7u);

    // A window that has gone cannot take the focus: nothing to wait for.
    fake::FakeForeground closed;
    closed.close_window(99);
    ASSERT_TRUE(focus_previous_window(closed, 99).ok());
    ASSERT_EQ(closed.activations().size(), 1u);
    EXPECT_FALSE(closed.activations()[0].ok);
    EXPECT_EQ(closed.queries(), 0u);
}

struct FocusApp {
    std::shared_ptr<fake::FakeForeground> foreground = std::make_shared<fake::FakeForeground>();
    std::shared_ptr<fake::FakeKeys> keys = std::make_shared<fake::FakeKeys>();
    AppHandle app;

    explicit FocusApp(bool with_state) {
        Platform platform;
        platform.foreground = foreground;
        platform.keys = keys;
        app = std::make_shared<App>(context::AppContext{}, std::move(platform),
                                    std::vector<std::unique_ptr<Service>>{}, App::Hooks{});
        if (with_state) app->manage(std::make_shared<PreviousFocus>());
    }
};

TEST(RestorePreviousFocus, EveryRestoreGoesToTheSavedWindowAndKeepsIt) {
    FocusApp fixture(true);
    fixture.app->state<PreviousFocus>()->set(41);
    fixture.foreground->set_current(5);

    ASSERT_TRUE(restore_previous_focus(fixture.app).ok());
    fixture.foreground->set_current(5);  // the user moves on; the next restore goes back again
    ASSERT_TRUE(restore_previous_focus(fixture.app).ok());

    const auto activations = fixture.foreground->activations();
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].window, 41u);
    EXPECT_EQ(activations[1].window, 41u);
    EXPECT_EQ(fixture.app->state<PreviousFocus>()->get(), 41u);
}

TEST(RestorePreviousFocus, AnswersTheFixedTextsForAnEmptySlotAndAMissingState) {
    FocusApp empty(true);
    auto restored = restore_previous_focus(empty.app);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), "No previous window to restore");

    FocusApp missing(false);
    restored = restore_previous_focus(missing.app);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), "Failed to access app state");

    EXPECT_TRUE(empty.foreground->activations().empty());
    EXPECT_TRUE(missing.foreground->activations().empty());
}

// Paste & close: the restore, then the paste, as the prompt page awaits them.
Result<void> restore_then_paste(const AppHandle& app) {
    (void)restore_previous_focus(app);
    return simulate_paste_command(app);
}

TEST(PasteBack, ControlVGoesOnlyToTheSavedWindowOnceItHasTheFocus) {
    constexpr NativeWindowId kEditor = 41;
    constexpr NativeWindowId kPromptWindow = 5;
    const std::vector<std::string> paste = {"Alt up", "Control up", "Shift up", "Control down",
                                            "v down", "v up", "Control up"};
    struct Case {
        const char* name;
        std::optional<NativeWindowId> saved;
        void (*window_manager)(fake::FakeForeground&);
        bool pasted;
    };
    const std::vector<Case> cases = {
        {"a window manager that answers at once", kEditor, [](fake::FakeForeground&) {}, true},
        {"a slow window manager", kEditor, [](fake::FakeForeground& f) { f.delay_activations(40); }, true},
        {"a window manager that never moves the focus", kEditor,
         [](fake::FakeForeground& f) { f.refuse_activations(); }, false},
        {"the saved window closed", kEditor, [](fake::FakeForeground& f) { f.close_window(kEditor); }, false},
        {"no window was in front", std::nullopt, [](fake::FakeForeground&) {}, false},
    };
    for (const auto& c : cases) {
        FocusApp fixture(true);
        fixture.app->state<PreviousFocus>()->set(c.saved);
        fixture.foreground->set_current(kPromptWindow);
        c.window_manager(*fixture.foreground);

        ::testing::internal::CaptureStderr();
        auto pasted = restore_then_paste(fixture.app);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.pasted) {
            EXPECT_TRUE(pasted.ok()) << c.name;
            EXPECT_EQ(fixture.keys->event_texts(), paste) << c.name;
            EXPECT_EQ(err, "") << c.name;
        } else {
            ASSERT_FALSE(pasted.ok()) << c.name;
            EXPECT_EQ(pasted.error(), kNotPastedText) << c.name;
            EXPECT_TRUE(fixture.keys->events().empty()) << c.name;
            EXPECT_EQ(err, "Failed to paste the answer: the window it belongs to did not take the focus; it is on the clipboard\n") << c.name;
        }
    }
}

}  // namespace
}  // namespace mq
