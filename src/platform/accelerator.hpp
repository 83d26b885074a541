#pragma once
// Accelerator text: modifiers, then one key, joined with "+" ("CommandOrControl+Shift+K").
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/hotkeys.hpp"

namespace mq {

// Modifiers: "CommandOrControl", "Control" or "Ctrl", "Alt", "Shift", "Super", each at most once,
// in any order, all before the key. Keys: physical code names ("KeyA", "Digit7", "Numpad1",
// "ArrowUp", "F5", "Minus", ...) and the recorder's short names ("A", "7", "Num1", "Up").
// Names compare without regard to letter case; blanks around each name are ignored.
Result<KeyCombo> parse_accelerator(std::string_view text);

// The canonical text: "shift+", "control+", "alt+", "super+" as present, in this order, then
// the key's code name ("shift+control+KeyK"). It parses back to the same combination.
std::string format_accelerator(const KeyCombo& combo);

// Every key code name that parse_accelerator can produce.
const std::vector<std::string_view>& accelerator_key_codes();

}  // namespace mq
