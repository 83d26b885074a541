#include "platform/desktop_entry.hpp"

#include "text/text.hpp"

namespace mq {

namespace {

// Characters that make the Exec key split, expand or redirect an argument left unquoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that keep their meaning inside double quotes: written after a backslash there.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

constexpr std::string_view kEnv = "/usr/bin/env";

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string quoted_argument(std::string_view argument) {
    if (argument.find_first_of(kReserved) == std::string_view::npos) return std::string(argument);
    std::string quoted = "\"";
    for (char c : argument) {
        if (kEscapedInQuotes.find(c) != std::string_view::npos) quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

// A literal "%" is "%%", else it would be read as a field code.
std::string without_field_codes(std::string_view command) {
    std::string out;
    for (char c : command) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

// The string-value escapes: of the control characters only the tab is left to write.
std::string string_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

Result<std::string> desktop_entry_exec(std::string_view program) {
    const std::string named = "the program's path \"" + text::decode_utf8_lossy(program) + "\"";
    if (program.empty()) return fail("the program's path is empty, so no desktop entry can start it");
    if (!text::is_valid_utf8(program)) return fail(named + " is not UTF-8 text, so no desktop entry can hold it");
    for (char c : program) {
        // A tab has an escape of its own; launchers read no other control character back.
        if (c == '\t' || !is_control(static_cast<unsigned char>(c))) continue;
        return fail(named + " holds " + std::string(c == '\n' ? "a line break" : "a control character") +
                    ", so no desktop entry can start it");
    }
    // GLib looks for the program under its name in the entry before it expands "%%", so it
    // never finds a file whose path holds "%": such a file is started through env instead.
    const std::string command = program.find('%') == std::string_view::npos
                                    ? quoted_argument(program)
                                    : std::string(kEnv) + " " + quoted_argument(program);
    return string_value(without_field_codes(command));
}

}  // namespace mq
