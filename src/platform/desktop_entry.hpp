#pragma once
// The Exec value of a desktop entry that starts one program file with no arguments. The file's
// path is quoted as one argument where it holds a character the Exec key reserves, a literal "%"
// is doubled, and the result is escaped as a desktop-entry string value, in that order (a reader
// undoes them in the opposite order). A path holding "%" is handed to /usr/bin/env, since GLib's
// launcher looks the program up before it turns "%%" back into "%".
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mq {

// Fails, saying why, for a path no entry can hold: empty, not UTF-8, or holding a control
// character other than the tab (a newline, say), which launchers do not read back as written.
Result<std::string> desktop_entry_exec(std::string_view program);

}  // namespace mq
