#include "platform/linux/x11_hotkeys.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <map>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "platform/accelerator.hpp"
#include "platform/hotkey_presses.hpp"
#include "platform/linux/x11_support.hpp"

namespace mq::linux_backend {
struct X11Hotkeys::Core {
    struct Grab {
        KeyCode keycode = 0;
        unsigned mods = 0;
    };

    std::string display_error;
    Display* display = nullptr;
    Window root = 0;
    GdkWindow* root_window = nullptr;
    unsigned alt_mask = Mod1Mask;
    unsigned super_mask = Mod4Mask;
    unsigned numlock_mask = Mod2Mask;
    std::map<KeyCombo, Grab> grabs;
    HotkeyPresses presses;
    // While paused the combinations are registered but not grabbed.
    bool paused = false;

    // Event-loop thread.
    void start() {
        auto opened = x11::display();
        if (!opened) {
            display_error = opened.error();
            return;
        }
        display = opened.value();
        root = DefaultRootWindow(display);
        alt_mask = x11::modifier_mask(display, XK_Alt_L, Mod1Mask);
        super_mask = x11::modifier_mask(display, XK_Super_L, Mod4Mask);
        numlock_mask = x11::modifier_mask(display, XK_Num_Lock, Mod2Mask);
        // Without this a held key repeats as release-press pairs, each looking like a new press.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        if (!supported) print_failure("Failed to enable detectable auto-repeat: held shortcuts may repeat");
        root_window = gdk_screen_get_root_window(gdk_display_get_default_screen(gdk_display_get_default()));
        gdk_window_add_filter(root_window, &Core::filter, this);
    }

    // Event-loop thread; the last thing done with this object before it is freed.
    void stop() {
        if (!display) return;
        gdk_window_remove_filter(root_window, &Core::filter, this);
        x11::ErrorTrap trap;
        for (auto& [combo, grab] : grabs) {
            if (!paused) ungrab(grab);
            presses.remove(combo);
        }
        grabs.clear();
    }

    std::vector<unsigned> lock_variants() const {
        // Caps Lock and Num Lock change the modifier state; the combination must fire with either on.
        std::vector<unsigned> variants = {0, LockMask};
        if (numlock_mask != LockMask) {
            variants.push_back(numlock_mask);
            variants.push_back(numlock_mask | LockMask);
        }
        return variants;
    }

    unsigned relevant_mods() const { return ShiftMask | ControlMask | alt_mask | super_mask; }

    unsigned x_mods(std::uint32_t modifiers) const {
        unsigned mods = 0;
        if (modifiers & kModShift) mods |= ShiftMask;
        if (modifiers & kModControl) mods |= ControlMask;
        if (modifiers & kModAlt) mods |= alt_mask;
        if (modifiers & kModSuper) mods |= super_mask;
        return mods;
    }

    void ungrab(const Grab& grab) {
        for (unsigned variant : lock_variants()) XUngrabKey(display, grab.keycode, grab.mods | variant, root);
    }

    // Every lock variant of `grab`, or none of them.
    Result<void> take(const KeyCombo& combo, const Grab& grab) {
        x11::ErrorTrap trap;
        for (unsigned variant : lock_variants()) {
            XGrabKey(display, grab.keycode, grab.mods | variant, root, False, GrabModeAsync, GrabModeAsync);
        }
        const int error = trap.finish();
        if (error == 0) return {};
        // Some variants may have been granted before one was refused: take them all back.
        x11::ErrorTrap undo;
        ungrab(grab);
        (void)undo.finish();
        const std::string name = format_accelerator(combo);
        if (error == BadAccess) return fail(name + " is already registered by another program");
        return fail("Failed to grab " + name + " (X error " + std::to_string(error) + ")");
    }

    Result<void> add(const KeyCombo& combo, std::function<void()> on_press, std::function<void()> on_release) {
        if (!display) return fail(display_error);
        const std::string name = format_accelerator(combo);
        if (grabs.contains(combo)) return fail(name + " is already registered");
        const auto keycode = x11::keycode_for_physical_key(display, combo.code);
        if (!keycode) return fail("The key " + combo.code + " of " + name + " is not on this keyboard");

        Grab grab{*keycode, x_mods(combo.modifiers)};
        // Taken also while paused, so that another program's hold is refused now, then let go.
        if (auto taken = take(combo, grab); !taken) return taken;
        if (paused) {
            x11::ErrorTrap trap;
            ungrab(grab);
            (void)trap.finish();
        }
        grabs.emplace(combo, grab);
        presses.add(combo, std::move(on_press), std::move(on_release));
        return {};
    }

    Result<void> remove(const KeyCombo& combo) {
        const auto it = grabs.find(combo);
        if (it == grabs.end()) return fail(format_accelerator(combo) + " is not registered");
        if (!paused) {
            x11::ErrorTrap trap;
            ungrab(it->second);
            (void)trap.finish();
        }
        presses.remove(combo);
        grabs.erase(it);
        return {};
    }

    void set_paused(bool pause) {
        if (!display || pause == paused) return;
        paused = pause;
        presses.set_paused(pause);
        if (pause) {
            x11::ErrorTrap trap;
            for (const auto& [combo, grab] : grabs) ungrab(grab);
            (void)trap.finish();
            return;
        }
        // Another program may have taken a combination meanwhile; it is no longer ours.
        for (auto it = grabs.begin(); it != grabs.end();) {
            auto taken = take(it->first, it->second);
            if (taken) {
                ++it;
                continue;
            }
            print_failure("Failed to take back the shortcut " + format_accelerator(it->first) + ": " + taken.error());
            presses.remove(it->first);
            it = grabs.erase(it);
        }
    }

    GdkFilterReturn on_key_press(const XKeyEvent& event) {
        const unsigned mods = event.state & relevant_mods();
        for (const auto& [combo, grab] : grabs) {
            if (grab.keycode != event.keycode || grab.mods != mods) continue;
            // The press handler may register or unregister, changing `grabs`: report a copy, touch
            // nothing after.
            const KeyCombo pressed = combo;
            presses.key_down(pressed);
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    GdkFilterReturn on_key_release(const XKeyEvent& event) {
        // The modifiers may already be up: the key alone ends the press.
        bool ours = false;
        for (const auto& [combo, grab] : grabs) {
            if (grab.keycode == event.keycode && presses.key_up(combo)) ours = true;
        }
        return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* core = static_cast<Core*>(data);
        auto* event = static_cast<XEvent*>(native);
        if (event->type == KeyPress && event->xkey.window == core->root) return core->on_key_press(event->xkey);
        if (event->type == KeyRelease && event->xkey.window == core->root) return core->on_key_release(event->xkey);
        return GDK_FILTER_CONTINUE;
    }
};

X11Hotkeys::X11Hotkeys(std::shared_ptr<MainLoop> loop) : loop_(std::move(loop)), core_(std::make_shared<Core>()) {
    loop_->run_sync([core = core_] { core->start(); });
}

X11Hotkeys::~X11Hotkeys() {
    // The grabs and the filter belong to the event-loop thread; leave it to end them.
    if (loop_->is_main_thread()) {
        core_->stop();
    } else {
        loop_->post([core = core_] { core->stop(); });
    }
}

Result<void> X11Hotkeys::register_hotkey(const KeyCombo& combo, std::function<void()> on_press,
                                         std::function<void()> on_release) {
    return loop_->run_sync([&] { return core_->add(combo, std::move(on_press), std::move(on_release)); });
}

Result<void> X11Hotkeys::unregister_hotkey(const KeyCombo& combo) {
    return loop_->run_sync([&] { return core_->remove(combo); });
}

void X11Hotkeys::set_paused(bool paused) {
    loop_->run_sync([&] { core_->set_paused(paused); });
}

bool X11Hotkeys::is_registered(const KeyCombo& combo) const {
    return loop_->run_sync([&] { return core_->grabs.contains(combo); });
}

}  // namespace mq::linux_backend
