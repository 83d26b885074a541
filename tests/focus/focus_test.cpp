#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "focus/focus.hpp"
#include "framework/app.hpp"
#include "platform/fake/fake_foreground.hpp"

namespace mq {
namespace {

using Clock = std::chrono::steady_clock;

TEST(FocusPreviousWindow, NothingSavedFailsWithoutAskingTheWindowSystem) {
    fake::FakeForeground foreground;
    auto restored = focus_previous_window(foreground, std::nullopt);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), "No previous window to restore");
    EXPECT_TRUE(foreground.activations().empty());
}

TEST(FocusPreviousWindow, ActivatesTheSavedWindowAndGivesItTimeToTakeTheFocus) {
    fake::FakeForeground foreground;
    foreground.set_current(7);
    ASSERT_TRUE(focus_previous_window(foreground, 0x2a00003).ok());
    const auto returned = Clock::now();

    const auto activations = foreground.activations();
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].window, 0x2a00003u);
    EXPECT_GE(returned - activations[0].at, kFocusSettleDelay);
    EXPECT_EQ(foreground.current(), 0x2a00003u);
}

TEST(FocusPreviousWindow, AWindowThatHasGoneIsNoFailureAndStillWaits) {
    fake::FakeForeground foreground;
    foreground.close_window(99);
    ASSERT_TRUE(focus_previous_window(foreground, 99).ok());
    const auto returned = Clock::now();
    const auto activations = foreground.activations();
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_FALSE(activations[0].ok);
    EXPECT_GE(returned - activations[0].at, kFocusSettleDelay);
}

struct FocusApp {
    std::shared_ptr<fake::FakeForeground> foreground = std::make_shared<fake::FakeForeground>();
    AppHandle app;

    explicit FocusApp(bool with_state) {
        Platform platform;
        platform.foreground = foreground;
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

}  // namespace
}  // namespace mq
