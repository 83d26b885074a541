#pragma once
// How each kind of window copies and pastes, told by its window class. The copy the application
// makes is the only sure sign of what is selected now: most keep publishing their PRIMARY
// selection after the highlight is gone. Only where no copy key exists is PRIMARY read.
#include <string>

#include "platform/foreground.hpp"

namespace mq {

enum class CopyRoad {
    ControlC,       // most applications
    ControlShiftC,  // terminals: Control+C would interrupt the running command
    Primary,        // no copy key (xterm, urxvt): the selection is read from PRIMARY
    NoKey,          // no key the program may send: the clipboard as the user left it
};

enum class PasteChord {
    ControlV,
    ControlShiftV,
    ShiftInsert,  // pastes PRIMARY: the answer is made the primary selection first
    NoKey,        // no key the program may send: the answer stays on the clipboard
};

struct WindowKeys {
    CopyRoad copy = CopyRoad::ControlC;
    PasteChord paste = PasteChord::ControlV;
    std::string name;  // the table's name for the window's kind; empty for the default
};

WindowKeys window_keys(const WindowFacts& window);

}  // namespace mq
