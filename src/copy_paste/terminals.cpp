#include "copy_paste/terminals.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace mq {
namespace {

struct Terminal {
    std::string_view name;
    PasteChord chord;
};

// Named by either part of WM_CLASS, in lower case; a reverse-domain class ("org.wezfurlong.wezterm")
// and gnome-terminal's server process ("gnome-terminal-server") count too.
constexpr std::array kTerminals = {
    Terminal{"xterm", PasteChord::ShiftInsert},          Terminal{"urxvt", PasteChord::ShiftInsert},
    Terminal{"rxvt", PasteChord::ShiftInsert},           Terminal{"gnome-terminal", PasteChord::ControlShiftV},
    Terminal{"konsole", PasteChord::ControlShiftV},      Terminal{"xfce4-terminal", PasteChord::ControlShiftV},
    Terminal{"terminator", PasteChord::ControlShiftV},   Terminal{"tilix", PasteChord::ControlShiftV},
    Terminal{"kitty", PasteChord::ControlShiftV},        Terminal{"alacritty", PasteChord::ControlShiftV},
    Terminal{"wezterm", PasteChord::ControlShiftV},      Terminal{"lxterminal", PasteChord::ControlShiftV},
    Terminal{"mate-terminal", PasteChord::ControlShiftV}, Terminal{"qterminal", PasteChord::ControlShiftV},
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool names(std::string_view class_part, std::string_view terminal) {
    const std::string name = lower(class_part);
    if (name == terminal || name == std::string(terminal) + "-server") return true;
    return name.size() > terminal.size() && name.ends_with(terminal) && name[name.size() - terminal.size() - 1] == '.';
}

std::optional<Terminal> terminal_of(const WindowFacts& window) {
    for (const Terminal& terminal : kTerminals) {
        if (names(window.instance, terminal.name) || names(window.class_name, terminal.name)) return terminal;
    }
    return std::nullopt;
}

}  // namespace

bool is_terminal(const WindowFacts& window) { return terminal_of(window).has_value(); }

PasteChord paste_chord(const WindowFacts& window) {
    const auto terminal = terminal_of(window);
    return terminal ? terminal->chord : PasteChord::ControlV;
}

}  // namespace mq
