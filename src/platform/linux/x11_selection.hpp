#pragma once
// The CLIPBOARD selection read over a connection of our own, so that a slow, huge or broken
// owner costs a worker thread its bounded wait and never the event loop. Errors on such a
// connection are dropped by GDK's handler (it handles only its own displays).
#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/clipboard.hpp"

namespace mq::linux_backend::x11 {

class SelectionConnection {
public:
    // `watch_owner`: the X server reports every change of the clipboard's owner (XFixes) from now on.
    static Result<std::unique_ptr<SelectionConnection>> open(const std::string& display_name, bool watch_owner);
    ~SelectionConnection();
    SelectionConnection(const SelectionConnection&) = delete;
    SelectionConnection& operator=(const SelectionConnection&) = delete;

    // Every form the owner offers, `limit` bytes at most over all; each answer waited for up to
    // `answer_limit`, the whole read up to `total_limit`.
    Result<ClipboardContents> read_all(std::size_t limit, std::chrono::milliseconds answer_limit,
                                       std::chrono::milliseconds total_limit);

    // Waits up to `limit` for the owner to change (a change already reported counts); answers
    // the new owner (None when the clipboard was left without one), or nothing.
    std::optional<Window> owner_change(std::chrono::milliseconds limit);

private:
    using Clock = std::chrono::steady_clock;
    struct Property {
        Atom type = None;
        int format = 0;
        std::string bytes;
        bool cut = false;
    };
    SelectionConnection(Display* display, Window window);

    // Handles events until one that `accept` takes, or the deadline.
    template <class Accept>
    bool next_event(Clock::time_point deadline, Accept accept, XEvent& out);
    std::optional<Atom> convert(Atom target, std::size_t index, Clock::time_point deadline);
    std::optional<Property> take_property(Clock::time_point deadline, std::size_t budget);
    std::string read_property(std::size_t budget, bool& cut, Atom& type, int& format);

    Display* display_;
    Window window_;
    Atom clipboard_, targets_, incr_;
    Atom property_ = None;
    int fixes_event_base_ = -1;
    std::optional<Window> changed_owner_;
};

}  // namespace mq::linux_backend::x11
