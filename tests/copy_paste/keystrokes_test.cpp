#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "copy_paste/copy_paste.hpp"
#include "framework/app.hpp"
#include "focus/previous_focus.hpp"
#include "platform/fake/fake_clipboard.hpp"
#include "platform/fake/fake_foreground.hpp"
#include "platform/fake/fake_keys.hpp"

namespace mq {
namespace {

using Texts = std::vector<std::string>;

struct Chord {
    const char* name;
    Result<void> (*run)(KeySynthesizer&);
    std::string key;
};

const std::vector<Chord> kChords = {{"copy", &simulate_copy, "c"}, {"paste", &simulate_paste, "v"}};

Texts full_sequence(const std::string& key) {
    return {"Alt up", "Control up", "Shift up", "Control down", key + " down", key + " up", "Control up"};
}

TEST(SimulatedKeystrokes, SendTheModifierReleasesThenAPauseThenControlAndTheKey) {
    for (const auto& chord : kChords) {
        fake::FakeKeys keys;
        ASSERT_TRUE(chord.run(keys).ok()) << chord.name;
        EXPECT_EQ(keys.event_texts(), full_sequence(chord.key)) << chord.name;

        const auto events = keys.events();
        ASSERT_EQ(events.size(), 7u);
        // The pause sits between the releases and Control going down, nowhere else.
        EXPECT_GE(events[3].at - events[2].at, kModifierSettleDelay) << chord.name;
        EXPECT_EQ(keys.sequences_begun(), 1u);
        EXPECT_EQ(keys.sequences_ended(), 1u);
    }
}

TEST(SimulatedKeystrokes, AFailingStepEndsTheSequenceWithItsErrorAndLetsGoOfControl) {
    // Key steps by index: 0 Alt up, 1 Control up, 2 Shift up, 3 Control down, 4 click, 5 Control up.
    struct Case {
        std::size_t failing_step;
        Texts sent;  // for the copy; the paste is the same with "v"
    };
    const std::vector<Case> cases = {
        {0, {}},
        {1, {"Alt up"}},
        {2, {"Alt up", "Control up"}},
        {3, {"Alt up", "Control up", "Shift up"}},
        // Control is down when these fail: dropping the sequence releases it.
        {4, {"Alt up", "Control up", "Shift up", "Control down", "Control up"}},
        {5, {"Alt up", "Control up", "Shift up", "Control down", "c down", "c up", "Control up"}},
    };
    for (const auto& chord : kChords) {
        for (const auto& c : cases) {
            fake::FakeKeys keys;
            keys.fail_step(c.failing_step, "injected 0 of 1 key events");
            auto sent = chord.run(keys);
            ASSERT_FALSE(sent.ok()) << chord.name << " step " << c.failing_step;
            EXPECT_EQ(sent.error(), "injected 0 of 1 key events");

            Texts expected = c.sent;
            for (auto& text : expected) {
                if (text.starts_with("c ")) text.replace(0, 1, chord.key);
            }
            EXPECT_EQ(keys.event_texts(), expected) << chord.name << " step " << c.failing_step;
            EXPECT_EQ(keys.sequences_ended(), 1u);
        }
    }
}

TEST(SimulatedKeystrokes, TheChordWaitsForTheUsersKeysToBeUpAndGoesAheadAfterTheBound) {
    // A release by the user between Control down and "c" would leave a bare "c" typed over the
    // selection, and a shortcut's key still down holds the grab that takes the chord away from
    // the application: no key goes until the user's hands are off the keyboard.
    for (const auto held : {std::chrono::milliseconds{80}, kUserKeysWait * 3}) {
        fake::FakeKeys keys;
        const auto began = std::chrono::steady_clock::now();
        keys.hold_user_key(held);
        ASSERT_TRUE(simulate_copy(keys).ok());
        const auto events = keys.events();
        ASSERT_EQ(keys.event_texts(), full_sequence("c"));
        EXPECT_GE(events.front().at - began, std::min(held, kUserKeysWait)) << held.count();
    }
}

TEST(SimulatedKeystrokes, EachCopyRoadSendsItsChordOrNothing) {
    const Texts releases = {"Alt up", "Control up", "Shift up"};
    struct Case {
        CopyRoad road;
        Texts after_releases;  // nothing at all when the road sends no key
        bool sent;
    };
    const std::vector<Case> cases = {
        {CopyRoad::ControlC, {"Control down", "c down", "c up", "Control up"}, true},
        {CopyRoad::ControlShiftC, {"Control down", "Shift down", "c down", "c up", "Shift up", "Control up"}, true},
        {CopyRoad::Primary, {}, false},
        {CopyRoad::NoKey, {}, false},
    };
    for (const auto& c : cases) {
        fake::FakeKeys keys;
        auto copied = simulate_copy(keys, c.road);
        EXPECT_EQ(copied.ok(), c.sent);
        Texts expected;
        if (c.sent) {
            expected = releases;
            expected.insert(expected.end(), c.after_releases.begin(), c.after_releases.end());
        }
        EXPECT_EQ(keys.event_texts(), expected);
        EXPECT_EQ(keys.sequences_begun(), c.sent ? 1u : 0u);
    }
}

TEST(SimulatedKeystrokes, ASynthesizerThatCannotStartSendsNothing) {
    fake::FakeKeys keys;
    keys.fail_begin("The X server has no XTEST extension, so keystrokes cannot be synthesised");
    auto sent = simulate_copy(keys);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "The X server has no XTEST extension, so keystrokes cannot be synthesised");
    EXPECT_TRUE(keys.events().empty());
}

// The window the answer belongs to has the focus.
AppHandle app_with_keys(std::shared_ptr<KeySynthesizer> keys, WindowFacts target = {},
                        std::shared_ptr<fake::FakeClipboard> clipboard = std::make_shared<fake::FakeClipboard>()) {
    Platform platform;
    platform.keys = std::move(keys);
    auto foreground = std::make_shared<fake::FakeForeground>();
    foreground->set_current(0x42);
    foreground->set_facts(0x42, std::move(target));
    platform.foreground = foreground;
    platform.clipboard = std::move(clipboard);
    auto app = std::make_shared<App>(context::AppContext{}, std::move(platform), std::vector<std::unique_ptr<Service>>{},
                                     App::Hooks{});
    app->manage(std::make_shared<PreviousFocus>());
    app->state<PreviousFocus>()->set(0x42);
    return app;
}

TEST(SimulatePasteCommand, PastesWithTheApplicationsKeystrokes) {
    auto keys = std::make_shared<fake::FakeKeys>();
    ASSERT_TRUE(simulate_paste_command(app_with_keys(keys)).ok());
    EXPECT_EQ(keys->event_texts(), full_sequence("v"));
}

TEST(SimulatePasteCommand, ATerminalGetsItsOwnPasteChord) {
    // Control+V in a terminal is readline's quoted insert: nothing would be pasted.
    const Texts releases = {"Alt up", "Control up", "Shift up"};
    auto then = [&](Texts rest) {
        Texts all = releases;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    struct Case {
        WindowFacts window;
        Texts sent;
        bool answer_made_primary;  // those terminals paste the primary selection
    };
    const Texts control_shift_v = then({"Control down", "Shift down", "v down", "v up", "Shift up", "Control up"});
    const Texts shift_insert = then({"Shift down", "Insert down", "Insert up", "Shift up"});
    const std::vector<Case> cases = {
        {{"xterm", "XTerm"}, shift_insert, true},
        {{"urxvt", "URxvt"}, shift_insert, true},
        {{"gnome-terminal-server", "Gnome-terminal"}, control_shift_v, false},
        {{"konsole", "konsole"}, control_shift_v, false},
        {{"xfce4-terminal", "Xfce4-terminal"}, control_shift_v, false},
        {{"kitty", "kitty"}, control_shift_v, false},
        {{"Alacritty", "Alacritty"}, control_shift_v, false},
        {{"org.wezfurlong.wezterm", "org.wezfurlong.wezterm"}, control_shift_v, false},
        {{"qterminal", "qterminal"}, control_shift_v, false},
        {{"lxterminal", "Lxterminal"}, control_shift_v, false},
        {{"mousepad", "Mousepad"}, full_sequence("v"), false},
        // Names that only contain a terminal's name are not terminals.
        {{"xtermcontrol-gui", "Xtermcontrol-gui"}, full_sequence("v"), false},
        {{}, full_sequence("v"), false},
    };
    for (const auto& c : cases) {
        auto keys = std::make_shared<fake::FakeKeys>();
        auto clipboard = std::make_shared<fake::FakeClipboard>();
        clipboard->set_text("the answer");
        ASSERT_TRUE(simulate_paste_command(app_with_keys(keys, c.window, clipboard)).ok()) << c.window.class_name;
        EXPECT_EQ(keys->event_texts(), c.sent) << c.window.class_name;
        EXPECT_EQ(clipboard->selection_written(), c.answer_made_primary ? std::optional<std::string>("the answer") : std::nullopt)
            << c.window.class_name;
    }
}

TEST(SimulatePasteCommand, EmacsAndGvimGetNoKeyAndAreToldTheAnswerIsOnTheClipboard) {
    // Control+V is scroll-down in Emacs and block selection in gvim: it would change their state.
    for (const WindowFacts& window : {WindowFacts{"emacs", "Emacs"}, WindowFacts{"gvim", "Gvim"}}) {
        auto keys = std::make_shared<fake::FakeKeys>();
        ::testing::internal::CaptureStderr();
        auto answer = simulate_paste_command(app_with_keys(keys, window));
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(answer.ok()) << window.class_name;
        EXPECT_EQ(answer.error(), kNoPasteKeyText);
        EXPECT_TRUE(keys->events().empty()) << window.class_name;
        EXPECT_TRUE(err.starts_with("Failed to paste the answer: ")) << err;
    }
}

TEST(SimulatePasteCommand, AnswersTheKeystrokeErrorAndSendsNoLaterKey) {
    auto keys = std::make_shared<fake::FakeKeys>();
    keys->fail_step(3, "injected 0 of 1 key events");
    auto answer = simulate_paste_command(app_with_keys(keys));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "injected 0 of 1 key events");
    EXPECT_EQ(keys->event_texts(), (Texts{"Alt up", "Control up", "Shift up"}));
}

}  // namespace
}  // namespace mq
