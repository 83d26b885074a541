#pragma once
// Synthesised keystrokes.
#include <chrono>
#include <memory>
#include <string_view>

#include "base/result.hpp"

namespace mq {

enum class NamedKey { Alt, Control, Shift, Insert };

// How messages and the scripted keyboard name a key.
constexpr std::string_view key_name(NamedKey key) {
    switch (key) {
        case NamedKey::Alt: return "Alt";
        case NamedKey::Control: return "Control";
        case NamedKey::Shift: return "Shift";
        case NamedKey::Insert: return "Insert";
    }
    return "?";
}

// One sequence of keystrokes; keys it still holds are released when it is destroyed. Each
// successful step has reached the system's input stream before it returns, so the focused
// program sees the steps in order.
class KeySequence {
public:
    virtual ~KeySequence() = default;
    // Key down only; the key counts as held until released.
    virtual Result<void> press(NamedKey key) = 0;
    // Key up only, sent whether or not the key is down. Releasing a modifier lets go of every
    // key that produces it (the left and the right one), so a held hotkey modifier cannot
    // change the keys that follow.
    virtual Result<void> release(NamedKey key) = 0;
    // Presses and releases the key that types `character` on the current layout, without
    // adding the Shift state that the character may need. Fails when no key types it.
    virtual Result<void> click_character(char32_t character) = 0;
    // Waits up to `limit` until no key at all is down on the keyboard, the user's own included;
    // answers whether none is.
    virtual bool wait_for_keys_up(std::chrono::milliseconds limit) = 0;
};

class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;
    // Fails when keystrokes cannot be synthesised at all; nothing has been sent then.
    virtual Result<std::unique_ptr<KeySequence>> begin() = 0;
};

}  // namespace mq
