#pragma once
// A window with its page, addressed by its label. Calls from any thread are safe: the backend
// runs them on the event loop (show, hide, focus and decorations are posted without waiting
// when called from another thread; queries wait).
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "base/window_config.hpp"

namespace mq {

struct Size {
    int width = 0;
    int height = 0;
};
struct Position {
    int x = 0;
    int y = 0;
};

// A window event as the window-event hooks see it.
struct WindowEvent {
    // PageLoaded: the window's page fired its load event, so its scripts have run (also after it
    // was loaded again). ColorSchemeChanged: the desktop's dark or light preference changed.
    enum class Kind { CloseRequested, FocusChanged, PageLoaded, ColorSchemeChanged, Other };
    Kind kind = Kind::Other;
    bool focused = false;               // FocusChanged: true when the window gained the focus
    std::function<void()> refuse_close;  // CloseRequested: keeps the window open
};

class PageWindow {
public:
    virtual ~PageWindow() = default;

    virtual const std::string& label() const = 0;
    // The attributes the window was built with.
    virtual const WindowConfig& config() const = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    // Asks for the keyboard focus; acts only on a visible, unminimised window.
    virtual Result<void> set_focus() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_decorations(bool decorated) = 0;
    virtual Result<void> toggle_maximize() = 0;
    virtual Result<void> start_dragging() = 0;
    // Moves the window to the middle of the work area of the monitor under the pointer.
    virtual Result<void> center_in_pointer_work_area() = 0;
    // Gives an undecorated window rounded corners.
    virtual Result<void> round_corners() = 0;

    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_decorated() const = 0;
    virtual std::string title() const = 0;
    virtual Size inner_size() const = 0;
    virtual Size outer_size() const = 0;
    virtual Position inner_position() const = 0;
    virtual Position outer_position() const = 0;
    virtual double scale_factor() const = 0;

    // The native window handle (an X11 window id on Linux); waits for the event loop.
    virtual std::uint64_t native_handle() const = 0;

    // Runs a script in the page; posted to the event loop, never waits.
    virtual void evaluate_script(std::string script) = 0;
    // Hands the page's bridge a JSON array of messages (framework/page_message.hpp) as data:
    // the page parses it, no script is compiled for it. Posted to the event loop, never waits.
    virtual void post_bridge_messages(std::string batch) = 0;

    // Loads a page not loaded yet (a window built with `load_page` false), without showing the
    // window; show() does it too. Once loaded, a page stays for the window's life: hiding keeps
    // it and its state.
    virtual void load_page() = 0;
};

}  // namespace mq
