#pragma once
// A selection (CLIPBOARD or PRIMARY) read over a connection of our own, so that a slow, huge or
// broken owner costs a worker thread its bounded wait and never the event loop. Closing the
// connection abandons whatever transfer its owner is still making. Errors on such a connection
// are dropped by GDK's handler (it handles only its own displays).
#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/clipboard.hpp"

namespace mq::linux_backend::x11 {

enum class Selection { Clipboard, Primary };

class SelectionConnection {
public:
    using Clock = std::chrono::steady_clock;

    // `watch_owner`: the X server reports every change of the selection's owner (XFixes) from now on.
    static Result<std::unique_ptr<SelectionConnection>> open(const std::string& display_name, Selection selection,
                                                             bool watch_owner);
    ~SelectionConnection();
    SelectionConnection(const SelectionConnection&) = delete;
    SelectionConnection& operator=(const SelectionConnection&) = delete;

    Display* display() const { return display_; }
    // None when nobody holds the selection.
    Window owner();

    // Every form the owner offers, `limit` bytes at most over all; each answer waited for up to
    // `answer_limit`, the whole read until `deadline`.
    Result<ClipboardContents> read_all(std::size_t limit, std::chrono::milliseconds answer_limit,
                                       Clock::time_point deadline);
    // The selection's text (UTF8_STRING, else Latin-1 STRING made UTF-8); past `limit` bytes
    // only the fact that it is longer.
    Result<BoundedText> read_text(std::size_t limit, Clock::time_point deadline);
    // Whether the owner lists `name` among its forms and gives `bytes` for it; nothing when it
    // did not answer in time.
    std::optional<bool> offers(const std::string& name, const std::string& bytes, Clock::time_point deadline);

    // Waits up to `limit` for the owner to change (a change already reported counts); answers
    // the new owner (None when the selection was left without one), or nothing.
    std::optional<Window> owner_change(std::chrono::milliseconds limit);
    // Waits up to `limit` for a change of owner that no call of this one has answered yet.
    bool next_owner_change(std::chrono::milliseconds limit);

private:
    struct Property {
        Atom type = None;
        int format = 0;
        std::string bytes;
        bool cut = false;
    };
    SelectionConnection(Display* display, Window window, Atom selection);

    // Handles events until one that `accept` takes, or the deadline.
    template <class Accept>
    bool next_event(Clock::time_point deadline, Accept accept, XEvent& out);
    std::optional<Atom> convert(Atom target, std::size_t index, Clock::time_point deadline);
    std::optional<Property> take_property(Clock::time_point deadline, std::size_t budget);
    std::string read_property(std::size_t budget, bool& cut, Atom& type, int& format);
    // The owner's answer for `target`, whole and within `budget`; nothing when refused, cut or late.
    std::optional<Property> fetch(Atom target, std::size_t index, std::size_t budget, Clock::time_point deadline);
    std::optional<std::vector<Atom>> targets(Clock::time_point deadline);
    // The list of forms once the owner has answered for TARGETS.
    std::optional<std::vector<Atom>> listed_targets(Clock::time_point deadline);

    Display* display_;
    Window window_;
    Atom selection_, targets_, incr_;
    Atom property_ = None;
    int fixes_event_base_ = -1;
    std::optional<Window> changed_owner_;
    std::size_t owner_changes_ = 0;
    std::size_t owner_changes_answered_ = 0;
};

}  // namespace mq::linux_backend::x11
