#include "platform/linux/x11_foreground.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/linux/x11_property.hpp"
#include "platform/linux/x11_support.hpp"

namespace mq::linux_backend {
namespace {

std::optional<Window> window_property(Display* display, Window window, const char* name) {
    const Atom property = XInternAtom(display, name, False);
    x11::ErrorTrap trap;
    std::optional<Window> value;
    if (const auto read = x11::read_property(display, window, property, 0, 1, XA_WINDOW);
        read && read->type == XA_WINDOW && read->longs().size() == 1) {
        value = static_cast<Window>(read->longs().front());
    }
    if (trap.finish() != 0) return std::nullopt;
    return value;
}

// A window manager that keeps _NET_ACTIVE_WINDOW is running now: its check window is alive and
// names itself, so properties left behind by a manager that quit do not count. Asked every
// time, because window managers come and go.
bool window_manager_tracks_active_window(Display* display) {
    const Window root = DefaultRootWindow(display);
    const auto check = window_property(display, root, "_NET_SUPPORTING_WM_CHECK");
    if (!check || *check == None || window_property(display, *check, "_NET_SUPPORTING_WM_CHECK") != check) {
        return false;
    }
    const Atom wanted = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    x11::ErrorTrap trap;
    bool supported = false;
    if (const auto read =
            x11::read_property(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096, XA_ATOM);
        read && read->type == XA_ATOM) {
        const auto atoms = read->longs();
        supported = std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
    }
    return trap.finish() == 0 && supported;
}

std::optional<Window> active_window(Display* display) {
    const auto window = window_property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    if (!window || *window == None) return std::nullopt;
    return window;
}

std::string hex(NativeWindowId window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
    return text;
}

// The ancestor of `window` that is a child of the root window (what a window manager stacks).
Window toplevel_of(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    Window current = window;
    while (true) {
        Window root_return = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root_return, &parent, &children, &count)) return current;
        if (children) XFree(children);
        if (parent == root || parent == None) return current;
        current = parent;
    }
}

// A server timestamp, taken from a property change on a window of our own that nobody sees.
guint32 server_time() {
    static GdkWindow* clock_window = [] {
        GdkWindowAttr attributes{};
        attributes.window_type = GDK_WINDOW_TOPLEVEL;
        attributes.wclass = GDK_INPUT_ONLY;
        attributes.width = 1;
        attributes.height = 1;
        attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
        attributes.override_redirect = TRUE;
        return gdk_window_new(nullptr, &attributes, GDK_WA_NOREDIR);
    }();
    return gdk_x11_get_server_time(clock_window);
}

}  // namespace

std::optional<NativeWindowId> X11Foreground::current() {
    return loop_->run_sync([]() -> std::optional<NativeWindowId> {
        auto display = x11::display();
        if (!display) return std::nullopt;
        if (window_manager_tracks_active_window(display.value())) return active_window(display.value());

        Window focus = None;
        int revert = 0;
        XGetInputFocus(display.value(), &focus, &revert);
        if (focus == None || focus == PointerRoot) return std::nullopt;
        return focus;
    });
}

Result<void> X11Foreground::activate(NativeWindowId id) {
    return loop_->run_sync([id]() -> Result<void> {
        auto opened = x11::display();
        if (!opened) return fail(opened.error());
        Display* display = opened.value();
        const Window window = static_cast<Window>(id);

        XWindowAttributes attributes{};
        {
            x11::ErrorTrap trap;
            const Status found = XGetWindowAttributes(display, window, &attributes);
            if (trap.finish() != 0 || !found) return fail("Window " + hex(id) + " no longer exists");
        }

        if (window_manager_tracks_active_window(display)) {
            // Source 2 says a pager asks: window managers honour that over their focus-stealing rules.
            XEvent message{};
            message.xclient.type = ClientMessage;
            message.xclient.window = window;
            message.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            message.xclient.format = 32;
            message.xclient.data.l[0] = 2;
            message.xclient.data.l[1] = static_cast<long>(server_time());
            message.xclient.data.l[2] = None;
            x11::ErrorTrap trap;
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &message);
            if (trap.finish() != 0) return fail("Failed to ask the window manager to activate window " + hex(id));
            return {};
        }

        // No window manager: raise it and give it the input focus ourselves.
        x11::ErrorTrap trap;
        XRaiseWindow(display, toplevel_of(display, window));
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        if (const int error = trap.finish(); error != 0) {
            if (error == BadMatch) return fail("Window " + hex(id) + " is not viewable and cannot take the focus");
            return fail("Failed to focus window " + hex(id) + " (X error " + std::to_string(error) + ")");
        }
        return {};
    });
}

WindowFacts X11Foreground::facts(NativeWindowId id) {
    return loop_->run_sync([id]() -> WindowFacts {
        WindowFacts facts;
        auto display = x11::display();
        if (!display) return facts;
        const Window window = static_cast<Window>(id);
        facts.ours = x11::is_own_window(window);
        XClassHint hint{};
        x11::ErrorTrap trap;
        if (XGetClassHint(display.value(), window, &hint)) {
            if (hint.res_name) facts.instance = hint.res_name;
            if (hint.res_class) facts.class_name = hint.res_class;
        }
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        (void)trap.finish();
        return facts;
    });
}

}  // namespace mq::linux_backend
