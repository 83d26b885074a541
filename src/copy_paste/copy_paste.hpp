#pragma once
// The copy and paste keystrokes that take the user's selection and give an answer back.
#include <chrono>

#include "framework/command_invocation.hpp"
#include "base/result.hpp"
#include "copy_paste/terminals.hpp"
#include "platform/keyboard.hpp"

namespace mq {

// Pause between letting go of the modifiers and pressing Control.
inline constexpr std::chrono::milliseconds kModifierSettleDelay{10};
// How long the user's own modifiers (still held from the shortcut) are waited for before a
// chord: released while the chord is typed, they would split it (a bare "c" typed over the
// selection). When they are still down after it, the chord goes ahead as before.
inline constexpr std::chrono::milliseconds kUserModifiersWait{500};

// The user's modifiers up (waited for up to kUserModifiersWait); Alt, Control and Shift up; a
// pause; Control down; "c" (or "v") down and up; Control up. The first failing step ends the
// sequence with its error; Control is released then.
Result<void> simulate_copy(KeySynthesizer& keys);
Result<void> simulate_paste(KeySynthesizer& keys);
// The same with the chord that pastes in a terminal (Control+Shift+V, Shift+Insert).
Result<void> simulate_paste(KeySynthesizer& keys, PasteChord chord);

inline constexpr const char* kNotPastedText =
    "The answer was not pasted: the window it belongs to did not take the focus. The answer is on the clipboard.";

// The command: the input permission step, then the paste with the application's keystrokes,
// sent only while the window saved in PreviousFocus has the focus, with the chord that window
// pastes with (a terminal's own; for those that paste the primary selection, the clipboard's
// text is made the primary selection first); otherwise nothing is sent and the command fails
// with kNotPastedText (also printed to standard error).
Result<void> simulate_paste_command(const AppHandle& app);

}  // namespace mq
