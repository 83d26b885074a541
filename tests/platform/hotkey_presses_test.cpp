// The press rule every hotkey backend shares, and the scripted hotkeys that report to it on the
// event loop as the real ones do.
#include "platform/hotkey_presses.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/fake/fake_hotkeys.hpp"
#include "platform/fake/fake_main_loop.hpp"

namespace mq {
namespace {

using namespace std::chrono_literals;

bool wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

const KeyCombo kAltK{kModAlt, "KeyK"};
const KeyCombo kAltL{kModAlt, "KeyL"};

// What the handlers saw, from any thread.
struct Seen {
    std::atomic<int> presses{0};
    std::atomic<int> releases{0};
    std::atomic<bool> released_on_caller{false};
    std::thread::id caller = std::this_thread::get_id();

    std::function<void()> on_press() {
        return [this] { ++presses; };
    }
    std::function<void()> on_release() {
        return [this] {
            if (std::this_thread::get_id() == caller) released_on_caller = true;
            ++releases;
        };
    }
};

TEST(HotkeyPresses, AHoldIsOnePressAndOneReleaseOnAWatcherThread) {
    enum Step { Down, Up, Remove, OtherDown, OtherUp };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> answers;
        int presses;
        int releases;
    };
    const Case cases[] = {
        {"a press", {Down, Up}, {true, true}, 1, 1},
        {"held keys repeat", {Down, Down, Down, Up}, {true, true, true, true}, 1, 1},
        {"a key-up with no press", {Up}, {false}, 0, 0},
        {"a second key-up", {Down, Up, Up}, {true, true, false}, 1, 1},
        {"two holds", {Down, Up, Down, Up}, {true, true, true, true}, 2, 2},
        {"removed while held", {Down, Remove, Up}, {true, true, false}, 1, 0},
        {"a combination never added", {OtherDown, OtherUp}, {false, false}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        HotkeyPresses presses;
        presses.add(kAltK, seen.on_press(), seen.on_release());
        std::vector<bool> answers;
        for (Step step : c.steps) {
            switch (step) {
                case Down: answers.push_back(presses.key_down(kAltK)); break;
                case Up: answers.push_back(presses.key_up(kAltK)); break;
                case Remove: presses.remove(kAltK); answers.push_back(true); break;
                case OtherDown: answers.push_back(presses.key_down(kAltL)); break;
                case OtherUp: answers.push_back(presses.key_up(kAltL)); break;
            }
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(seen.presses, c.presses);
        EXPECT_TRUE(wait_for([&] { return seen.releases >= c.releases; })) << seen.releases;
        EXPECT_EQ(seen.releases, c.releases);
        EXPECT_FALSE(seen.released_on_caller);
    }
}

TEST(HotkeyPresses, APressHandlerMayRemoveItsOwnCombinationAndAddAnother) {
    Seen seen;
    HotkeyPresses presses;
    presses.add(kAltK, [&] {
        presses.remove(kAltK);
        presses.add(kAltL, seen.on_press(), seen.on_release());
    }, seen.on_release());
    EXPECT_TRUE(presses.key_down(kAltK));
    // The removed press is never reported released; the added combination works.
    EXPECT_FALSE(presses.key_up(kAltK));
    EXPECT_TRUE(presses.key_down(kAltL));
    EXPECT_TRUE(presses.key_up(kAltL));
    EXPECT_EQ(seen.presses, 1);
    EXPECT_TRUE(wait_for([&] { return seen.releases == 1; }));
}

TEST(HotkeyPresses, WhilePausedNothingFiresAndAHeldPressIsNeverReleased) {
    enum Step { Down, Up, Pause, Resume };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int presses;
        int releases;
    };
    const Case cases[] = {
        {"a press while paused", {Pause, Down, Up}, 0, 0},
        {"held keys repeating while paused", {Pause, Down, Down, Up}, 0, 0},
        {"held when the pause begins", {Down, Pause, Up}, 1, 0},
        {"held across the pause", {Down, Pause, Resume, Up}, 1, 0},
        {"a press after the pause", {Pause, Down, Up, Resume, Down, Up}, 1, 1},
        {"pressed during the pause, released after it", {Pause, Down, Resume, Up, Down, Up}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        HotkeyPresses presses;
        presses.add(kAltK, seen.on_press(), seen.on_release());
        for (Step step : c.steps) {
            switch (step) {
                case Down: presses.key_down(kAltK); break;
                case Up: presses.key_up(kAltK); break;
                case Pause: presses.set_paused(true); break;
                case Resume: presses.set_paused(false); break;
            }
        }
        EXPECT_EQ(seen.presses, c.presses);
        EXPECT_TRUE(wait_for([&] { return seen.releases >= c.releases; })) << seen.releases;
        EXPECT_EQ(seen.releases, c.releases);
    }
}

TEST(FakeHotkeys, PausedTheyFireNothingAndStillAnswerRegistrations) {
    auto loop = std::make_shared<fake::FakeMainLoop>();
    fake::FakeHotkeys hotkeys(loop);
    Seen seen;
    ASSERT_TRUE(hotkeys.register_hotkey(kAltK, seen.on_press(), seen.on_release()));
    hotkeys.set_paused(true);
    EXPECT_FALSE(hotkeys.register_hotkey(kAltK, {}, {}));
    ASSERT_TRUE(hotkeys.register_hotkey(kAltL, seen.on_press(), seen.on_release()));
    for (const auto& combo : {kAltK, kAltL}) {
        hotkeys.press(combo);
        hotkeys.release(combo);
    }
    loop->drain();
    EXPECT_EQ(seen.presses, 0);

    hotkeys.set_paused(false);
    hotkeys.press(kAltL);
    hotkeys.release(kAltL);
    loop->drain();
    EXPECT_EQ(seen.presses, 1);
    EXPECT_TRUE(wait_for([&] { return seen.releases == 1; }));
}

TEST(FakeHotkeys, PressesReachTheHandlerOnTheEventLoopThread) {
    auto loop = std::make_shared<fake::FakeMainLoop>();
    fake::FakeHotkeys hotkeys(loop);
    std::atomic<int> presses{0};
    std::atomic<bool> on_loop{false};
    Seen seen;
    ASSERT_TRUE(hotkeys.register_hotkey(kAltK, [&] {
        on_loop = loop->is_main_thread();
        ++presses;
    }, seen.on_release()));

    // The loop is busy: the press waits for it, and the caller goes on.
    std::promise<void> busy;
    loop->post([held = busy.get_future().share()] { held.wait(); });
    hotkeys.press(kAltK);
    hotkeys.press(kAltK);
    EXPECT_EQ(presses, 0) << "the press handler ran on the caller's thread";
    busy.set_value();
    loop->drain();
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(on_loop);

    hotkeys.release(kAltK);
    EXPECT_TRUE(wait_for([&] { return seen.releases == 1; }));
    EXPECT_FALSE(seen.released_on_caller);
}

}  // namespace
}  // namespace mq
