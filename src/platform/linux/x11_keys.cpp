#include "platform/linux/x11_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/linux/x11_support.hpp"

namespace mq::linux_backend {
namespace {

KeySym keysym_of(NamedKey key) {
    switch (key) {
        case NamedKey::Alt: return XK_Alt_L;
        case NamedKey::Control: return XK_Control_L;
        case NamedKey::Shift: return XK_Shift_L;
        case NamedKey::Insert: return XK_Insert;
    }
    return NoSymbol;
}

KeySym keysym_of(char32_t character) {
    // Latin-1 characters are their own keysyms; the rest of Unicode sits at 0x01000000 + code point.
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff)) return character;
    return 0x01000000 | character;
}

std::string describe(char32_t character) {
    if (character >= 0x20 && character <= 0x7e) return "'" + std::string(1, static_cast<char>(character)) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

// Sends the key events in order and waits until the server has taken them.
Result<void> send(Display* display, const std::vector<std::pair<KeyCode, bool>>& events) {
    x11::ErrorTrap trap;
    for (const auto& [keycode, down] : events) {
        if (!XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime)) {
            (void)trap.finish();
            return fail("The X server refused a synthesised key event");
        }
    }
    if (const int error = trap.finish(); error != 0) {
        return fail("The X server refused a synthesised key event (X error " + std::to_string(error) + ")");
    }
    return {};
}

// Event-loop thread: whether any key is down.
bool key_down(Display* display) {
    std::array<char, 32> down{};
    XQueryKeymap(display, down.data());
    return std::any_of(down.begin(), down.end(), [](char bits) { return bits != 0; });
}

// Event-loop thread. A failed release is passed over: there is nobody left to tell.
void release_held(Display* display, const std::vector<NamedKey>& held) {
    std::vector<std::pair<KeyCode, bool>> events;
    for (NamedKey key : held) {
        const KeyCode keycode = XKeysymToKeycode(display, keysym_of(key));
        if (keycode != 0) events.emplace_back(keycode, false);
    }
    (void)send(display, events);
}

class X11KeySequence final : public KeySequence {
public:
    X11KeySequence(std::shared_ptr<MainLoop> loop, Display* display) : loop_(std::move(loop)), display_(display) {}

    ~X11KeySequence() override {
        if (held_.empty()) return;
        // Posted, not awaited: later steps of any sequence are posted behind it, so order holds.
        auto held = std::make_shared<const std::vector<NamedKey>>(held_);
        loop_->post([display = display_, held] { release_held(display, *held); });
    }

    Result<void> press(NamedKey key) override {
        auto done = loop_->run_sync([&]() -> Result<void> {
            const KeyCode keycode = XKeysymToKeycode(display_, keysym_of(key));
            if (keycode == 0) return fail("No key produces " + std::string(key_name(key)) + " on this keyboard");
            return send(display_, {{keycode, true}});
        });
        if (done && std::find(held_.begin(), held_.end(), key) == held_.end()) held_.push_back(key);
        return done;
    }

    Result<void> release(NamedKey key) override {
        auto done = loop_->run_sync([&]() -> Result<void> { return release_all(key); });
        if (done) std::erase(held_, key);
        return done;
    }

    Result<void> click_character(char32_t character) override {
        return loop_->run_sync([&]() -> Result<void> {
            const auto keycode = x11::keycode_for_keysym(display_, keysym_of(character));
            if (!keycode) return fail("No key types " + describe(character) + " on the current keyboard layout");
            return send(display_, {{*keycode, true}, {*keycode, false}});
        });
    }

    bool wait_for_keys_up(std::chrono::milliseconds limit) override {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (loop_->run_sync([&] { return key_down(display_); })) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
        }
        return true;
    }

private:
    // Event-loop thread. Every key bound to the modifier that is down goes up, so a held
    // right-hand Alt does not survive a release of "Alt"; the main key goes up in any case.
    Result<void> release_all(NamedKey key) {
        const KeySym keysym = keysym_of(key);
        const KeyCode main_key = XKeysymToKeycode(display_, keysym);
        if (main_key == 0) return fail("No key produces " + std::string(key_name(key)) + " on this keyboard");

        std::vector<std::pair<KeyCode, bool>> events = {{main_key, false}};
        const unsigned mask = XkbKeysymToModifiers(display_, keysym);
        std::array<char, 32> down{};
        XQueryKeymap(display_, down.data());
        if (XModifierKeymap* map = XGetModifierMapping(display_)) {
            for (int bit = 0; bit < 8; ++bit) {
                if (!(mask & (1u << bit))) continue;
                for (int i = 0; i < map->max_keypermod; ++i) {
                    const KeyCode keycode = map->modifiermap[bit * map->max_keypermod + i];
                    const bool is_down = keycode != 0 && (down[keycode / 8] & (1 << (keycode % 8)));
                    if (is_down && keycode != main_key) events.push_back({keycode, false});
                }
            }
            XFreeModifiermap(map);
        }
        return send(display_, events);
    }

    std::shared_ptr<MainLoop> loop_;
    Display* display_;
    std::vector<NamedKey> held_;
};

}  // namespace

Result<std::unique_ptr<KeySequence>> X11Keys::begin() {
    auto display = loop_->run_sync([]() -> Result<Display*> {
        auto opened = x11::display();
        if (!opened) return opened;
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(opened.value(), &event_base, &error_base, &major, &minor)) {
            return fail("The X server has no XTEST extension, so keystrokes cannot be synthesised");
        }
        return opened;
    });
    if (!display) return fail(display.error());
    return std::unique_ptr<KeySequence>(std::make_unique<X11KeySequence>(loop_, display.value()));
}

}  // namespace mq::linux_backend
