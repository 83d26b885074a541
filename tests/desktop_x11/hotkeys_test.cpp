#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "desktop_support.hpp"
#include "platform/accelerator.hpp"
#include "platform/linux/x11_hotkeys.hpp"
#include "platform/linux/x11_support.hpp"

namespace mq::desktop_test {
namespace {

KeyCombo combo(const char* text) {
    auto parsed = parse_accelerator(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.value();
}

// Counts the reports of one hotkey and the threads they came on.
struct Reports {
    std::atomic<int> presses{0};
    std::atomic<int> releases{0};
    std::atomic<bool> press_on_main{true};
    std::atomic<bool> release_off_main{true};

    std::function<void()> on_press() {
        return [this] {
            press_on_main = press_on_main && loop()->is_main_thread();
            ++presses;
        };
    }
    std::function<void()> on_release() {
        return [this] {
            release_off_main = release_off_main && !loop()->is_main_thread();
            ++releases;
        };
    }
};

TEST(X11Hotkeys, APressAndReleaseIsReportedOnceOnTheRightThreads) {
    linux_backend::X11Hotkeys hotkeys(loop());
    Reports reports;
    const KeyCombo ctrl_alt_k = combo("CommandOrControl+Alt+K");
    // Registered from a worker: the grab is made on the event-loop thread while it waits.
    auto registered = on_worker([&] { return hotkeys.register_hotkey(ctrl_alt_k, reports.on_press(), reports.on_release()); });
    ASSERT_TRUE(registered.ok()) << registered.error();

    ASSERT_EQ(run_tool({"xdotool", "key", "ctrl+alt+k"}), 0);
    settle();
    ASSERT_TRUE(pump_until([&] { return reports.releases == 1; }));
    settle();
    EXPECT_EQ(reports.presses, 1);
    EXPECT_EQ(reports.releases, 1);
    EXPECT_TRUE(reports.press_on_main);
    EXPECT_TRUE(reports.release_off_main);

    // With Num Lock on, the state carries its bit; the combination still fires.
    ASSERT_EQ(run_tool({"xdotool", "key", "Num_Lock", "ctrl+alt+k", "Num_Lock"}), 0);
    ASSERT_TRUE(pump_until([&] { return reports.releases == 2; }));
    EXPECT_EQ(reports.presses, 2);

    ASSERT_TRUE(hotkeys.unregister_hotkey(ctrl_alt_k).ok());
}

// Counts the key presses the server sends to this client, before the hotkeys see them.
GdkFilterReturn count_presses(GdkXEvent* native, GdkEvent*, gpointer data) {
    if (static_cast<XEvent*>(native)->type == KeyPress) ++*static_cast<std::atomic<int>*>(data);
    return GDK_FILTER_CONTINUE;
}

TEST(X11Hotkeys, HoldingTheKeysDownReportsOnePress) {
    Display* display = gdk_x11_get_default_xdisplay();
    unsigned delay = 0, interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval));
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 50, 10);  // quick repeats keep the test short

    linux_backend::X11Hotkeys hotkeys(loop());
    Reports reports;
    const KeyCombo ctrl_alt_h = combo("Ctrl+Alt+H");
    ASSERT_TRUE(hotkeys.register_hotkey(ctrl_alt_h, reports.on_press(), reports.on_release()).ok());
    std::atomic<int> raw_presses{0};
    gdk_window_add_filter(nullptr, &count_presses, &raw_presses);

    ASSERT_EQ(run_tool({"xdotool", "keydown", "ctrl+alt+h"}), 0);
    // The server repeats the held key: several presses arrive, one is reported.
    EXPECT_TRUE(pump_until([&] { return raw_presses >= 6; }));
    EXPECT_EQ(reports.presses, 1);
    EXPECT_EQ(reports.releases, 0);

    ASSERT_EQ(run_tool({"xdotool", "keyup", "h"}), 0);
    EXPECT_TRUE(pump_until([&] { return reports.releases == 1; }));
    ASSERT_EQ(run_tool({"xdotool", "keyup", "ctrl+alt"}), 0);
    settle();
    EXPECT_EQ(reports.presses, 1);
    EXPECT_EQ(reports.releases, 1);

    gdk_window_remove_filter(nullptr, &count_presses, &raw_presses);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    ASSERT_TRUE(hotkeys.unregister_hotkey(ctrl_alt_h).ok());
}

// A second X client, as another program would be.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    // Grabs `keycode` with `mods`; answers whether the server granted every grab.
    bool grab(KeyCode keycode, const std::vector<unsigned>& mods) {
        return trapped([&] {
            for (unsigned m : mods) {
                XGrabKey(display_, keycode, m, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
            }
        });
    }
    void ungrab(KeyCode keycode, const std::vector<unsigned>& mods) {
        for (unsigned m : mods) XUngrabKey(display_, keycode, m, DefaultRootWindow(display_));
        XSync(display_, False);
    }
    Display* display() const { return display_; }

private:
    static int on_error(Display*, XErrorEvent* error) {
        last_error_ = error->error_code;
        return 0;
    }
    bool trapped(const std::function<void()>& requests) {
        last_error_ = 0;
        auto previous = XSetErrorHandler(&on_error);
        requests();
        XSync(display_, False);
        XSetErrorHandler(previous);
        return last_error_ == 0;
    }

    Display* display_;
    static inline int last_error_ = 0;
};

TEST(X11Hotkeys, ACombinationAnotherClientHoldsIsRefusedAndNothingOfItIsKept) {
    linux_backend::X11Hotkeys hotkeys(loop());
    const KeyCombo ctrl_alt_j = combo("Ctrl+Alt+J");
    const auto keycode = linux_backend::x11::keycode_for_physical_key(gdk_x11_get_default_xdisplay(), "KeyJ");
    ASSERT_TRUE(keycode);
    const unsigned mods = ControlMask | Mod1Mask;
    const std::vector<unsigned> all = {mods, mods | LockMask, mods | Mod2Mask, mods | LockMask | Mod2Mask};

    OtherClient other;
    ASSERT_NE(other.display(), nullptr);
    // The other program holds only the Caps Lock + Num Lock variant: ours get granted first.
    ASSERT_TRUE(other.grab(*keycode, {mods | LockMask | Mod2Mask}));

    auto refused = hotkeys.register_hotkey(ctrl_alt_j, {}, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "control+alt+KeyJ is already registered by another program");
    EXPECT_FALSE(hotkeys.is_registered(ctrl_alt_j));

    // Once the other program lets go, a third one can take every variant: we kept none.
    other.ungrab(*keycode, {mods | LockMask | Mod2Mask});
    OtherClient third;
    EXPECT_TRUE(third.grab(*keycode, all));
    third.ungrab(*keycode, all);

    ASSERT_TRUE(hotkeys.register_hotkey(ctrl_alt_j, {}, {}).ok());
    EXPECT_TRUE(hotkeys.is_registered(ctrl_alt_j));
    // Now we hold it: the other program is refused.
    EXPECT_FALSE(other.grab(*keycode, {mods}));
    ASSERT_TRUE(hotkeys.unregister_hotkey(ctrl_alt_j).ok());
}

TEST(X11Hotkeys, WhilePausedTheKeysAreLetGoAndNothingFiresThenTheyAreTakenBack) {
    linux_backend::X11Hotkeys hotkeys(loop());
    Reports reports;
    const KeyCombo ctrl_alt_p = combo("Ctrl+Alt+P");
    const KeyCombo ctrl_alt_q = combo("Ctrl+Alt+Q");
    const KeyCombo ctrl_alt_r = combo("Ctrl+Alt+R");
    Display* display = gdk_x11_get_default_xdisplay();
    const auto key_p = linux_backend::x11::keycode_for_physical_key(display, "KeyP");
    const auto key_q = linux_backend::x11::keycode_for_physical_key(display, "KeyQ");
    const auto key_r = linux_backend::x11::keycode_for_physical_key(display, "KeyR");
    ASSERT_TRUE(key_p && key_q && key_r);
    const std::vector<unsigned> mods = {ControlMask | Mod1Mask};
    OtherClient other;
    ASSERT_NE(other.display(), nullptr);

    ASSERT_TRUE(hotkeys.register_hotkey(ctrl_alt_p, reports.on_press(), reports.on_release()).ok());
    on_worker([&] { hotkeys.set_paused(true); });
    // Let go: another program could take it now, and a press reaches nobody of ours.
    EXPECT_TRUE(other.grab(*key_p, mods));
    other.ungrab(*key_p, mods);
    ASSERT_EQ(run_tool({"xdotool", "key", "ctrl+alt+p"}), 0);
    settle();
    EXPECT_EQ(reports.presses, 0);
    // Registrations are answered as usual while paused, another program's hold included.
    ASSERT_TRUE(other.grab(*key_r, mods));
    auto refused = hotkeys.register_hotkey(ctrl_alt_r, {}, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "control+alt+KeyR is already registered by another program");
    ASSERT_TRUE(hotkeys.register_hotkey(ctrl_alt_q, reports.on_press(), reports.on_release()).ok());
    EXPECT_TRUE(other.grab(*key_q, mods)) << "registered while paused, and grabbed";
    other.ungrab(*key_q, mods);

    hotkeys.set_paused(false);
    EXPECT_FALSE(other.grab(*key_p, mods));
    EXPECT_FALSE(other.grab(*key_q, mods));
    ASSERT_EQ(run_tool({"xdotool", "key", "ctrl+alt+q"}), 0);
    ASSERT_TRUE(pump_until([&] { return reports.releases == 1; }));
    EXPECT_EQ(reports.presses, 1);

    // Taken by another program during a pause: no longer ours when it ends.
    hotkeys.set_paused(true);
    ASSERT_TRUE(other.grab(*key_p, mods));
    hotkeys.set_paused(false);
    EXPECT_FALSE(hotkeys.is_registered(ctrl_alt_p));
    EXPECT_TRUE(hotkeys.is_registered(ctrl_alt_q));
    other.ungrab(*key_p, mods);
    other.ungrab(*key_r, mods);
    ASSERT_TRUE(hotkeys.unregister_hotkey(ctrl_alt_q).ok());
}

TEST(X11Hotkeys, RegisteringTwiceAndUnregisteringWhatIsNotRegisteredFail) {
    linux_backend::X11Hotkeys hotkeys(loop());
    const KeyCombo shortcut = combo("CommandOrControl+Shift+U");

    auto missing = hotkeys.unregister_hotkey(shortcut);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "shift+control+KeyU is not registered");

    ASSERT_TRUE(hotkeys.register_hotkey(shortcut, {}, {}).ok());
    auto again = hotkeys.register_hotkey(shortcut, {}, {});
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "shift+control+KeyU is already registered");

    ASSERT_TRUE(on_worker([&] { return hotkeys.unregister_hotkey(shortcut); }).ok());
    EXPECT_FALSE(hotkeys.unregister_hotkey(shortcut).ok());
}

TEST(X11Hotkeys, AnUnregisteredCombinationIsNotReportedAnyMore) {
    linux_backend::X11Hotkeys hotkeys(loop());
    Reports reports;
    const KeyCombo ctrl_alt_m = combo("Ctrl+Alt+M");
    ASSERT_TRUE(hotkeys.register_hotkey(ctrl_alt_m, reports.on_press(), reports.on_release()).ok());
    ASSERT_TRUE(hotkeys.unregister_hotkey(ctrl_alt_m).ok());
    ASSERT_EQ(run_tool({"xdotool", "key", "ctrl+alt+m"}), 0);
    settle();
    EXPECT_EQ(reports.presses, 0);
    EXPECT_EQ(reports.releases, 0);
}

TEST(X11Keymap, EveryAcceleratorKeyIsFoundByItsPhysicalPosition) {
    Display* display = gdk_x11_get_default_xdisplay();
    for (std::string_view code : accelerator_key_codes()) {
        EXPECT_TRUE(linux_backend::x11::keycode_for_physical_key(display, code)) << code;
    }
    // On the server's default US layout the positions type what their names say.
    const std::vector<std::pair<std::string_view, KeySym>> typed = {
        {"KeyA", XK_a}, {"KeyQ", XK_q}, {"KeyM", XK_m}, {"Digit7", XK_7}, {"Slash", XK_slash},
        {"ArrowUp", XK_Up}, {"Numpad1", XK_KP_End}, {"F5", XK_F5}, {"Space", XK_space},
    };
    for (const auto& [code, keysym] : typed) {
        const auto keycode = linux_backend::x11::keycode_for_physical_key(display, code);
        ASSERT_TRUE(keycode) << code;
        EXPECT_EQ(XkbKeycodeToKeysym(display, *keycode, 0, 0), keysym) << code;
    }
}

}  // namespace
}  // namespace mq::desktop_test
