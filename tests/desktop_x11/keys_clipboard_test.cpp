#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>
#include <string>
#include <thread>

#include "copy_paste/copy_paste.hpp"
#include "desktop_support.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_keys.hpp"

namespace mq::desktop_test {
namespace {

// Polls the clipboard from a worker until it holds `wanted` (bounded).
bool clipboard_becomes(ClipboardText& clipboard, const std::string& wanted) {
    return on_worker([&] {
        const auto deadline = std::chrono::steady_clock::now() + test_time::scaled(3s);
        while (std::chrono::steady_clock::now() < deadline) {
            auto text = clipboard.read_text();
            if (text.ok() && text.value() == wanted) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    });
}

TEST(X11Keystrokes, TheCopyKeystrokeCopiesTheSelectionAndThePasteKeystrokePastes) {
    linux_backend::X11Keys keys(loop());
    linux_backend::X11Clipboard clipboard(loop());
    EntryWindow app("quick brown fox");
    ASSERT_TRUE(app.focused());

    ASSERT_TRUE(on_worker([&] { return clipboard.write_text("OLD"); }).ok());
    ASSERT_TRUE(clipboard_becomes(clipboard, "OLD"));

    app.select(0, 5);
    auto copied = on_worker([&] { return simulate_copy(keys); });
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_TRUE(clipboard_becomes(clipboard, "quick"));

    ASSERT_TRUE(on_worker([&] { return clipboard.write_text("PASTED"); }).ok());
    app.select(6, 11);
    auto pasted = on_worker([&] { return simulate_paste(keys); });
    ASSERT_TRUE(pasted.ok()) << pasted.error();
    EXPECT_TRUE(pump_until([&] { return app.text() == "quick PASTED fox"; })) << app.text();
}

// The user's hand on the keyboard, from a connection of its own: the user holds Control (as
// after the shortcut) and lets go of it after a while, or as soon as the program's chord has
// pressed its Control, whichever comes first: a release between the chord's steps.
class UserControl {
public:
    UserControl() : display_(XOpenDisplay(nullptr)), control_(XKeysymToKeycode(display_, XK_Control_L)) {
        XTestFakeKeyEvent(display_, control_, True, CurrentTime);
        XSync(display_, False);
        later_ = std::thread([this] {
            std::this_thread::sleep_for(150ms);  // the user's own timing
            let_go();
        });
    }
    ~UserControl() {
        later_.join();
        XCloseDisplay(display_);
    }
    void let_go() {
        std::lock_guard lock(mutex_);
        if (!holding_) return;
        holding_ = false;
        XTestFakeKeyEvent(display_, control_, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
    KeyCode control_;
    std::mutex mutex_;
    bool holding_ = true;
    std::thread later_;
};

// The program's keystrokes, with the user letting go of Control right after the chord's Control.
class KeysRacingTheUser final : public KeySynthesizer {
public:
    KeysRacingTheUser(KeySynthesizer& real, UserControl& user) : real_(real), user_(user) {}
    Result<std::unique_ptr<KeySequence>> begin() override {
        auto sequence = real_.begin();
        if (!sequence) return sequence;
        return std::unique_ptr<KeySequence>(std::make_unique<Sequence>(std::move(sequence).value(), user_));
    }

private:
    struct Sequence final : KeySequence {
        Sequence(std::unique_ptr<KeySequence> real, UserControl& user) : real(std::move(real)), user(user) {}
        Result<void> press(NamedKey key) override {
            auto done = real->press(key);
            if (key == NamedKey::Control) user.let_go();
            return done;
        }
        Result<void> release(NamedKey key) override { return real->release(key); }
        Result<void> click_character(char32_t c) override { return real->click_character(c); }
        bool wait_for_keys_up(std::chrono::milliseconds limit) override { return real->wait_for_keys_up(limit); }
        std::unique_ptr<KeySequence> real;
        UserControl& user;
    };
    KeySynthesizer& real_;
    UserControl& user_;
};

TEST(X11Keystrokes, TheUsersControlReleaseCannotSplitTheCopyChord) {
    // Let go of between the program's Control and its "c", the chord typed a bare "c" over the
    // user's selection.
    linux_backend::X11Keys real(loop());
    linux_backend::X11Clipboard clipboard(loop());
    EntryWindow app("quick brown fox");
    ASSERT_TRUE(app.focused());
    ASSERT_TRUE(on_worker([&] { return clipboard.write_text("OLD"); }).ok());
    app.select(0, 5);

    UserControl user;
    KeysRacingTheUser keys(real, user);
    auto copied = on_worker([&] { return simulate_copy(keys); });
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_TRUE(clipboard_becomes(clipboard, "quick"));
    settle();
    EXPECT_EQ(app.text(), "quick brown fox");
}

TEST(X11Keystrokes, ReleasingAModifierLetsGoOfEveryKeyThatProducesIt) {
    // A hotkey's right-hand Control still held would turn the copy into something else.
    linux_backend::X11Keys keys(loop());
    ASSERT_EQ(run_tool({"xdotool", "keydown", "Control_R", "Alt_R"}), 0);
    auto released = on_worker([&]() -> Result<void> {
        auto sequence = keys.begin();
        if (!sequence) return fail(sequence.error());
        if (auto done = sequence.value()->release(NamedKey::Control); !done) return done;
        return sequence.value()->release(NamedKey::Alt);
    });
    ASSERT_TRUE(released.ok()) << released.error();
    settle();
    char down[32];
    Display* display = gdk_x11_get_default_xdisplay();
    XQueryKeymap(display, down);
    for (KeySym keysym : {XK_Control_R, XK_Alt_R}) {
        const KeyCode keycode = XKeysymToKeycode(display, keysym);
        EXPECT_FALSE(down[keycode / 8] & (1 << (keycode % 8))) << XKeysymToString(keysym);
    }
}

TEST(X11Keystrokes, AKeySequenceDroppedWhileHoldingControlReleasesIt) {
    linux_backend::X11Keys keys(loop());
    auto pressed = on_worker([&]() -> Result<void> {
        auto sequence = keys.begin();
        if (!sequence) return fail(sequence.error());
        return sequence.value()->press(NamedKey::Control);
    });
    ASSERT_TRUE(pressed.ok()) << pressed.error();
    Display* display = gdk_x11_get_default_xdisplay();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    EXPECT_TRUE(pump_until([&] {
        char down[32];
        XQueryKeymap(display, down);
        return !(down[control / 8] & (1 << (control % 8)));
    }));
}

TEST(X11Clipboard, ARoundTripFromWorkerThreadsAndFromTheMainThread) {
    linux_backend::X11Clipboard clipboard(loop());
    const std::string text = "h\u00e9llo \u2713 round\ntrip";
    ASSERT_TRUE(on_worker([&] { return clipboard.write_text(text); }).ok());
    auto read = on_worker([&] { return clipboard.read_text(); });
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), text);

    auto on_main = clipboard.read_text();
    ASSERT_TRUE(on_main.ok()) << on_main.error();
    EXPECT_EQ(on_main.value(), text);

    auto bad = clipboard.write_text("\xff\xfe");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "The text for the clipboard is not valid UTF-8");
}

TEST(X11Clipboard, AnOwnerThatNeverAnswersEndsTheReadAtItsBound) {
    linux_backend::X11Clipboard clipboard(loop(), 300ms);
    SilentClipboardOwner other;
    ASSERT_TRUE(other.owns());

    auto read = on_worker([&] { return clipboard.read_text(); });
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "Timed out reading the clipboard: its owner did not answer");

    // The owner leaves; with nobody owning the clipboard there is no text.
    other.leave();
    auto empty = on_worker([&] { return clipboard.read_text(); });
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "The clipboard holds no text");
}

}  // namespace
}  // namespace mq::desktop_test
