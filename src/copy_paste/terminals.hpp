#pragma once
// Terminal windows, told by their window class: Control+C there interrupts the running command,
// and each terminal pastes with a chord of its own.
#include "platform/foreground.hpp"

namespace mq {

enum class PasteChord { ControlV, ControlShiftV, ShiftInsert };

// Whether the window is one of the common terminals.
bool is_terminal(const WindowFacts& window);

// The chord that pastes the clipboard in that window. ShiftInsert terminals paste the primary
// selection with it.
PasteChord paste_chord(const WindowFacts& window);

}  // namespace mq
