#pragma once
// Shared pieces of the X11 backend: GDK's X connection, X error traps and key lookups.
// Everything here runs on the event-loop thread.
#include <X11/Xlib.h>

#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace mq::linux_backend::x11 {

// GDK's X connection, or an error when GDK runs on another window system.
Result<Display*> display();

// Collects the X errors of the requests made while it lives, instead of letting GDK abort on
// them (a window that has gone answers BadWindow, a foreign grab BadAccess).
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server to process every request so far; answers the last error code, 0 for none.
    int finish();

private:
    bool finished_ = false;
};

// Whether `window` is one of this program's own (made through GDK).
bool is_own_window(Window window);

// The key at the physical position named by `code` ("KeyA", "F5", ...), whatever the layout.
std::optional<KeyCode> keycode_for_physical_key(Display* display, std::string_view code);

// A key that types `keysym` in the active layout group without Shift, else with Shift, else
// in any group of the keymap.
std::optional<KeyCode> keycode_for_keysym(Display* display, KeySym keysym);

// The modifier bit that `keysym` (Alt_L, Super_L, Num_Lock) is mapped to, or `fallback`.
unsigned modifier_mask(Display* display, KeySym keysym, unsigned fallback);

}  // namespace mq::linux_backend::x11
