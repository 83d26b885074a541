#include "platform/linux/x11_support.hpp"

#include <X11/XKBlib.h>
#include <gdk/gdkx.h>

#include <cstring>
#include <map>
#include <string>

namespace mq::linux_backend::x11 {
namespace {

// XKB key names of the physical positions; they name the same key on every layout.
const std::map<std::string_view, std::string_view>& xkb_names() {
    static const std::map<std::string_view, std::string_view> names = {
        {"KeyQ", "AD01"}, {"KeyW", "AD02"}, {"KeyE", "AD03"}, {"KeyR", "AD04"}, {"KeyT", "AD05"},
        {"KeyY", "AD06"}, {"KeyU", "AD07"}, {"KeyI", "AD08"}, {"KeyO", "AD09"}, {"KeyP", "AD10"},
        {"KeyA", "AC01"}, {"KeyS", "AC02"}, {"KeyD", "AC03"}, {"KeyF", "AC04"}, {"KeyG", "AC05"},
        {"KeyH", "AC06"}, {"KeyJ", "AC07"}, {"KeyK", "AC08"}, {"KeyL", "AC09"},
        {"KeyZ", "AB01"}, {"KeyX", "AB02"}, {"KeyC", "AB03"}, {"KeyV", "AB04"}, {"KeyB", "AB05"},
        {"KeyN", "AB06"}, {"KeyM", "AB07"},
        {"Digit1", "AE01"}, {"Digit2", "AE02"}, {"Digit3", "AE03"}, {"Digit4", "AE04"},
        {"Digit5", "AE05"}, {"Digit6", "AE06"}, {"Digit7", "AE07"}, {"Digit8", "AE08"},
        {"Digit9", "AE09"}, {"Digit0", "AE10"},
        {"F1", "FK01"}, {"F2", "FK02"}, {"F3", "FK03"}, {"F4", "FK04"}, {"F5", "FK05"},
        {"F6", "FK06"}, {"F7", "FK07"}, {"F8", "FK08"}, {"F9", "FK09"}, {"F10", "FK10"},
        {"F11", "FK11"}, {"F12", "FK12"}, {"F13", "FK13"}, {"F14", "FK14"}, {"F15", "FK15"},
        {"F16", "FK16"}, {"F17", "FK17"}, {"F18", "FK18"}, {"F19", "FK19"}, {"F20", "FK20"},
        {"F21", "FK21"}, {"F22", "FK22"}, {"F23", "FK23"}, {"F24", "FK24"},
        {"Numpad0", "KP0"}, {"Numpad1", "KP1"}, {"Numpad2", "KP2"}, {"Numpad3", "KP3"},
        {"Numpad4", "KP4"}, {"Numpad5", "KP5"}, {"Numpad6", "KP6"}, {"Numpad7", "KP7"},
        {"Numpad8", "KP8"}, {"Numpad9", "KP9"},
        {"NumpadAdd", "KPAD"}, {"NumpadSubtract", "KPSU"}, {"NumpadMultiply", "KPMU"},
        {"NumpadDivide", "KPDV"}, {"NumpadDecimal", "KPDL"}, {"NumpadEnter", "KPEN"},
        {"NumpadEqual", "KPEQ"},
        {"ArrowUp", "UP"}, {"ArrowDown", "DOWN"}, {"ArrowLeft", "LEFT"}, {"ArrowRight", "RGHT"},
        {"Space", "SPCE"}, {"Enter", "RTRN"}, {"Tab", "TAB"}, {"Backspace", "BKSP"},
        {"Escape", "ESC"}, {"Insert", "INS"}, {"Delete", "DELE"}, {"Home", "HOME"},
        {"End", "END"}, {"PageUp", "PGUP"}, {"PageDown", "PGDN"}, {"PrintScreen", "PRSC"},
        {"ScrollLock", "SCLK"}, {"Pause", "PAUS"}, {"ContextMenu", "COMP"},
        {"Minus", "AE11"}, {"Equal", "AE12"}, {"BracketLeft", "AD11"}, {"BracketRight", "AD12"},
        {"Backslash", "BKSL"}, {"Semicolon", "AC10"}, {"Quote", "AC11"}, {"Backquote", "TLDE"},
        {"Comma", "AB08"}, {"Period", "AB09"}, {"Slash", "AB10"}, {"IntlBackslash", "LSGT"},
        {"AudioVolumeUp", "VOL+"}, {"AudioVolumeDown", "VOL-"}, {"AudioVolumeMute", "MUTE"},
        {"MediaPlayPause", "I172"}, {"MediaTrackNext", "I171"}, {"MediaTrackPrevious", "I173"},
        {"MediaStop", "I174"},
    };
    return names;
}

bool same_key_name(const char (&name)[XkbKeyNameLength], std::string_view wanted) {
    const std::size_t length = strnlen(name, XkbKeyNameLength);
    return std::string_view(name, length) == wanted;
}

GdkDisplay* gdk_x11_default() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

}  // namespace

Result<Display*> display() {
    GdkDisplay* gdk = gdk_x11_default();
    if (!gdk) return fail("The display is not an X11 display");
    return gdk_x11_display_get_xdisplay(gdk);
}

ErrorTrap::ErrorTrap() {
    if (GdkDisplay* gdk = gdk_x11_default()) gdk_x11_display_error_trap_push(gdk);
}

ErrorTrap::~ErrorTrap() {
    if (!finished_) (void)finish();
}

int ErrorTrap::finish() {
    finished_ = true;
    GdkDisplay* gdk = gdk_x11_default();
    return gdk ? gdk_x11_display_error_trap_pop(gdk) : 0;
}

bool is_own_window(Window window) {
    GdkDisplay* display = gdk_x11_default();
    if (!display) return false;
    GdkWindow* found = gdk_x11_window_lookup_for_display(display, window);
    return found && gdk_window_get_window_type(found) != GDK_WINDOW_FOREIGN;
}

std::optional<KeyCode> keycode_for_physical_key(Display* display, std::string_view code) {
    const auto it = xkb_names().find(code);
    if (it == xkb_names().end()) return std::nullopt;
    const std::string_view wanted = it->second;

    ErrorTrap trap;
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (!keyboard) return std::nullopt;
    std::optional<KeyCode> found;
    if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keyboard) == Success && keyboard->names &&
        keyboard->names->keys) {
        std::string_view real = wanted;
        // An alias names the same key under another name; resolve it to the real one.
        for (int i = 0; i < keyboard->names->num_key_aliases && keyboard->names->key_aliases; ++i) {
            const XkbKeyAliasRec& alias = keyboard->names->key_aliases[i];
            if (same_key_name(alias.alias, wanted)) {
                real = std::string_view(alias.real, strnlen(alias.real, XkbKeyNameLength));
                break;
            }
        }
        for (int kc = keyboard->min_key_code; kc <= keyboard->max_key_code; ++kc) {
            if (same_key_name(keyboard->names->keys[kc].name, real)) {
                found = static_cast<KeyCode>(kc);
                break;
            }
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    if (trap.finish() != 0) return std::nullopt;
    return found;
}

std::optional<KeyCode> keycode_for_keysym(Display* display, KeySym keysym) {
    int min_code = 0;
    int max_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    XkbStateRec state{};
    const unsigned group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    for (int level = 0; level <= 1; ++level) {
        for (int kc = min_code; kc <= max_code; ++kc) {
            if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(kc), static_cast<int>(group), level) == keysym) {
                return static_cast<KeyCode>(kc);
            }
        }
    }
    const KeyCode any = XKeysymToKeycode(display, keysym);
    if (any != 0) return any;
    return std::nullopt;
}

unsigned modifier_mask(Display* display, KeySym keysym, unsigned fallback) {
    const unsigned mask = XkbKeysymToModifiers(display, keysym);
    return mask != 0 ? mask : fallback;
}

}  // namespace mq::linux_backend::x11
