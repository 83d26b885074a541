#include "copy_paste/window_keys.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace mq {
namespace {

struct Kind {
    std::string_view name;
    CopyRoad copy;
    PasteChord paste;
};

constexpr Kind primary_terminal(std::string_view name) { return {name, CopyRoad::Primary, PasteChord::ShiftInsert}; }
constexpr Kind shift_terminal(std::string_view name) { return {name, CopyRoad::ControlShiftC, PasteChord::ControlShiftV}; }

// Named by either part of WM_CLASS, in lower case; a reverse-domain class ("org.wezfurlong.wezterm")
// and a terminal's server process ("gnome-terminal-server") count too. Emacs and gvim get no
// key: Control+C is a command prefix in one and leaves visual mode in the other, and their own
// copy commands change the selection's state too; their users copy first and take the answer
// from the clipboard.
constexpr std::array kKinds = {
    primary_terminal("xterm"),          primary_terminal("urxvt"),       primary_terminal("rxvt"),
    shift_terminal("gnome-terminal"),   shift_terminal("konsole"),       shift_terminal("xfce4-terminal"),
    shift_terminal("terminator"),       shift_terminal("tilix"),         shift_terminal("kitty"),
    shift_terminal("alacritty"),        shift_terminal("wezterm"),       shift_terminal("lxterminal"),
    shift_terminal("mate-terminal"),    shift_terminal("qterminal"),
    Kind{"emacs", CopyRoad::NoKey, PasteChord::NoKey}, Kind{"gvim", CopyRoad::NoKey, PasteChord::NoKey},
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool names(std::string_view class_part, std::string_view kind) {
    const std::string name = lower(class_part);
    if (name == kind || name == std::string(kind) + "-server") return true;
    return name.size() > kind.size() && name.ends_with(kind) && name[name.size() - kind.size() - 1] == '.';
}

}  // namespace

WindowKeys window_keys(const WindowFacts& window) {
    for (const Kind& kind : kKinds) {
        if (names(window.instance, kind.name) || names(window.class_name, kind.name)) {
            return {kind.copy, kind.paste, std::string(kind.name)};
        }
    }
    return {};
}

}  // namespace mq
