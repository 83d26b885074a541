// The capture against clipboard owners that misbehave, and against selections of real windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "desktop_support.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "prompt_window/clipboard_capture.hpp"
#include "scripted_owner.hpp"

namespace mq::desktop_test {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point unhurried() { return Clock::now() + std::chrono::minutes(1); }

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// Keystrokes that are counted and go nowhere.
class CountedKeys final : public KeySynthesizer {
public:
    struct Sequence final : KeySequence {
        Result<void> press(NamedKey) override { return {}; }
        Result<void> release(NamedKey) override { return {}; }
        Result<void> click_character(char32_t) override { return {}; }
        bool wait_for_keys_up(std::chrono::milliseconds) override { return true; }
    };
    Result<std::unique_ptr<KeySequence>> begin() override {
        ++sequences;
        return std::unique_ptr<KeySequence>(std::make_unique<Sequence>());
    }
    std::atomic<int> sequences{0};
};

// A focused window that is no terminal and none of ours.
class PlainForeground final : public ForegroundWindows {
public:
    std::optional<NativeWindowId> current() override { return std::nullopt; }
    Result<void> activate(NativeWindowId) override { return {}; }
    WindowFacts facts(NativeWindowId) override { return {"editor", "Editor", false}; }
};

// The real clipboard with keystrokes that are only counted: what the user's clipboard holds is
// the X server's, and a copy keystroke is seen without reaching any window.
struct CapturePlatform {
    std::shared_ptr<linux_backend::X11Clipboard> clipboard = std::make_shared<linux_backend::X11Clipboard>(loop());
    std::shared_ptr<CountedKeys> keys = std::make_shared<CountedKeys>();
    std::shared_ptr<PlainForeground> foreground = std::make_shared<PlainForeground>();
    Platform platform() const {
        Platform platform;
        platform.clipboard = clipboard;
        platform.keys = keys;
        platform.foreground = foreground;
        return platform;
    }
    // One capture for a window of no application on the display, ended at once.
    std::string capture() {
        return on_worker([&] {
            auto taken = take_content(platform(), true, NativeWindowId{0x7fffff}, [] { return false; });
            return taken ? taken.value().content() : "error: " + taken.error();
        });
    }
};

TEST(HostileClipboard, AnEndlessIncrementalTransferIsCutAtItsBoundAndAbandoned) {
    // Without an end the transfer would grow the program for as long as the owner sends.
    const std::string form = pattern(64 * 1024);
    ScriptedOwner owner({.forms = {{"UTF8_STRING", form}, {"text/html", "<b>x</b>"}}, .endless = true});
    // The owner is waited for long enough that only the bound can end the read of the text.
    linux_backend::X11Clipboard clipboard(loop(), test_time::scaled(30s));

    auto read = on_worker([&] { return clipboard.read_text(); }, 60s);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "The clipboard holds more text than " + std::to_string(kClipboardTextLimit >> 20) + " MiB");
    auto saved = on_worker([&] { return clipboard.save(kClipboardKeepLimit, unhurried()); }, 60s);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(saved.value().cut);
    // Both readers let go: their windows are gone, and so the owner stops.
    EXPECT_TRUE(pump_until([&] { return owner.transfers() >= 2 && owner.abandoned() == owner.transfers(); }))
        << owner.abandoned() << " of " << owner.transfers() << " transfers abandoned";
    // A reader keeps no more than its bound (the read's, then the save's for each form); past it go
    // only the piece that overflows it and the one the owner sends when that is deleted. The
    // save's deadline may end its transfers sooner.
    const std::size_t past = 2 * std::min(form.size(), ScriptedOwner::kPiece);
    const auto sent = owner.sent_by_transfer();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_LE(sent[i], (i == 0 ? kClipboardTextLimit : kClipboardKeepLimit) + past) << "transfer " << i;
    }
}

TEST(HostileClipboard, AnOwnerSlowToSayWhatItHoldsKeepsItsClipboardUntouched) {
    // An image held by an owner that lists its forms late: kept as text only (there is none), the
    // copy would have replaced the image for good.
    const std::string image = pattern(3 << 20);
    ScriptedOwner owner({.forms = {{"image/png", image}}, .targets_delay = std::chrono::milliseconds(900)});
    CapturePlatform capture;
    EXPECT_EQ(capture.capture(), "");
    EXPECT_TRUE(capture.keys->sequences == 0) << "a copy keystroke was sent over the image";
}

TEST(HostileClipboard, OwnersThatNeverAnswerOrAnswerSlowlyDelayTheCaptureABoundedTime) {
    // Each read bounded on its own, twenty polls and the save took over ten seconds.
    {
        SilentClipboardOwner silent;
        ASSERT_TRUE(silent.owns());
        CapturePlatform capture;
        const auto began = Clock::now();
        (void)on_worker([&] { return capture.capture(); }, test_time::scaled(5s));
        EXPECT_LT(Clock::now() - began, test_time::scaled(5s));
        EXPECT_TRUE(capture.keys->sequences == 0);
    }
    {
        ScriptedOwner slow({.forms = {{"UTF8_STRING", "OLD"}}, .targets_delay = std::chrono::milliseconds(400)});
        CapturePlatform capture;
        (void)on_worker([&] { return capture.capture(); }, test_time::scaled(5s));
    }
}

TEST(HostileClipboard, LargeClipboardsAreKeptWholeOrNotWrittenOver) {
    // Kept in part and put back as if whole, 8 MiB came back a piece short; 60 MiB ended holding
    // the captured selection.
    for (const std::size_t size : {std::size_t{8} << 20, std::size_t{60} << 20}) {
        const std::string text = pattern(size);
        ScriptedOwner owner({.forms = {{"UTF8_STRING", text}}});
        linux_backend::X11Clipboard clipboard(loop());
        auto saved = on_worker([&] { return clipboard.save(kClipboardKeepLimit, unhurried()); }, 60s);
        ASSERT_TRUE(saved.ok()) << saved.error();
        if (!saved.value().cut) {
            ASSERT_EQ(saved.value().targets.size(), 1u);
            EXPECT_TRUE(saved.value().targets[0].bytes == text) << size << ": kept as whole but not whole";
        }
        CapturePlatform capture;
        (void)capture.capture();
        // A copy went out only over a clipboard kept whole; either way the owner still holds it.
        auto after = on_worker([&] { return clipboard.save(kClipboardKeepLimit, unhurried()); }, 60s);
        ASSERT_TRUE(after.ok());
        EXPECT_TRUE(after.value().cut || after.value().targets.at(0).bytes == text) << size;
    }
}

TEST(HostileClipboard, AClipboardPastTheContentBoundIsNeverTheContent) {
    // 16 MiB and more froze the prompt window for half a minute; the read stops one byte past
    // the bound, and the user's clipboard stays whole with its owner.
    const std::string text = pattern(20 << 20);
    ScriptedOwner owner({.forms = {{"UTF8_STRING", text}}});
    CapturePlatform capture;
    const auto taken = on_worker([&] {
        auto content = take_content(capture.platform(), false, std::nullopt, [] { return false; });
        return content ? std::pair{content.value().content(), content.value().withheld()}
                       : std::pair{"error: " + content.error(), Capture::Withheld::Nothing};
    }, 60s);
    EXPECT_EQ(taken.first, "");
    EXPECT_EQ(taken.second, Capture::Withheld::TooLarge);
    // The text's read stops past the bound: the piece that overflows it, and the one after.
    const auto sent = owner.sent_by_transfer();
    ASSERT_FALSE(sent.empty());
    EXPECT_LE(sent.front(), kCapturedContentLimit + 2 * ScriptedOwner::kPiece);
    linux_backend::X11Clipboard clipboard(loop());
    auto after = on_worker([&] { return clipboard.save(kClipboardKeepLimit, unhurried()); }, 60s);
    ASSERT_TRUE(after.ok()) << after.error();
    // Kept whole or, too slow to keep, left out and said; either way the owner still holds it.
    EXPECT_TRUE(after.value().cut || (after.value().targets.size() == 1 && after.value().targets[0].bytes == text));
}

TEST(HostileClipboard, TheSelectionOfTheFocusedWindowsProcessIsRead) {
    // Another process's selection, though it claims this window's process, is tested with a
    // real terminal (RealApplications): any process this test starts descends from this window's.
    linux_backend::X11Clipboard clipboard(loop());
    EntryWindow window("The quick brown fox");
    ASSERT_TRUE(window.focused());
    window.select(4, 9);
    auto own = on_worker([&] { return clipboard.read_selection_of(window.xid(), kCapturedContentLimit, unhurried()); });
    ASSERT_TRUE(own.ok()) << own.error();
    EXPECT_EQ(own.value().text, "quick");
    // Past the bound only the fact that it is longer.
    auto bounded = on_worker([&] { return clipboard.read_selection_of(window.xid(), 4, unhurried()); });
    ASSERT_TRUE(bounded.ok()) << bounded.error();
    EXPECT_TRUE(bounded.value().too_large);
    EXPECT_EQ(bounded.value().text, "");
}

}  // namespace
}  // namespace mq::desktop_test
