#pragma once
// The copy and paste keystrokes that take the user's selection and give an answer back.
#include <chrono>

#include "framework/command_invocation.hpp"
#include "base/result.hpp"
#include "copy_paste/window_keys.hpp"
#include "platform/keyboard.hpp"

namespace mq {

// Pause between letting go of the modifiers and pressing Control.
inline constexpr std::chrono::milliseconds kModifierSettleDelay{10};
// How long the user's own keys are waited for before a chord. Modifiers still held from the
// shortcut, released while the chord is typed, would split it (a bare "c" typed over the
// selection); a shortcut's key still down holds our key grab, which would take the chord away
// from the application. When keys are still down after it, the chord goes ahead as before.
inline constexpr std::chrono::milliseconds kUserKeysWait{500};

// No key down (waited for up to kUserKeysWait); Alt, Control and Shift up; a pause; Control down;
// "c" (or "v") down and up; Control up. The first failing step ends the sequence with its error;
// Control is released then.
Result<void> simulate_copy(KeySynthesizer& keys);
Result<void> simulate_paste(KeySynthesizer& keys);
// The same with another window's chord (Control+Shift+C, Control+Shift+V, Shift+Insert). The
// roads that send no key fail without sending anything.
Result<void> simulate_copy(KeySynthesizer& keys, CopyRoad road);
Result<void> simulate_paste(KeySynthesizer& keys, PasteChord chord);

inline constexpr const char* kNotPastedText =
    "The answer was not pasted: the window it belongs to did not take the focus. The answer is on the clipboard.";
// The answer's window is one the program sends no paste key to.
inline constexpr const char* kNoPasteKeyText =
    "The answer was not pasted: this application has no paste key the program may send. The answer is on the clipboard.";

// The command: the input permission step, then the paste with the application's keystrokes,
// sent only while the window saved in PreviousFocus has the focus, with the chord that window
// pastes with (for those that paste the primary selection, the clipboard's text is made the
// primary selection first); otherwise nothing is sent and the command fails with
// kNotPastedText or kNoPasteKeyText (also printed to standard error).
Result<void> simulate_paste_command(const AppHandle& app);

}  // namespace mq
