#include "platform/linux/x11_selection.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <cstring>
#include <set>
#include <string_view>
#include <vector>

namespace mq::linux_backend::x11 {
namespace {

// Forms that are requests to the owner or facts about the selection, not its content.
bool is_content(std::string_view name) {
    static const std::set<std::string_view> requests = {"TARGETS", "MULTIPLE",         "TIMESTAMP",      "SAVE_TARGETS",
                                                        "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY"};
    return !requests.contains(name);
}

std::optional<std::string> atom_name(Display* display, Atom atom) {
    // An owner may list atoms that do not exist: the error is dropped and the name is null.
    char* name = XGetAtomName(display, atom);
    if (!name) return std::nullopt;
    std::string text(name);
    XFree(name);
    return text;
}

// More forms than any real owner offers; each costs a round trip and an atom of ours.
constexpr std::size_t kMaxForms = 256;

}  // namespace

Result<std::unique_ptr<SelectionConnection>> SelectionConnection::open(const std::string& display_name,
                                                                       bool watch_owner) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return fail("Failed to open the X display " + display_name + " for the clipboard");
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    std::unique_ptr<SelectionConnection> connection(new SelectionConnection(display, window));
    if (watch_owner) {
        int error_base = 0;
        if (!XFixesQueryExtension(display, &connection->fixes_event_base_, &error_base)) {
            return fail("The X server cannot report who takes the clipboard (no XFixes)");
        }
        XFixesSelectSelectionInput(display, window, connection->clipboard_, XFixesSetSelectionOwnerNotifyMask);
    }
    XSync(display, False);
    return connection;
}

SelectionConnection::SelectionConnection(Display* display, Window window)
    : display_(display),
      window_(window),
      clipboard_(XInternAtom(display, "CLIPBOARD", False)),
      targets_(XInternAtom(display, "TARGETS", False)),
      incr_(XInternAtom(display, "INCR", False)) {}

SelectionConnection::~SelectionConnection() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

template <class Accept>
bool SelectionConnection::next_event(Clock::time_point deadline, Accept accept, XEvent& out) {
    while (true) {
        while (XPending(display_) > 0) {
            XNextEvent(display_, &out);
            if (fixes_event_base_ >= 0 && out.type == fixes_event_base_ + XFixesSelectionNotify) {
                changed_owner_ = reinterpret_cast<XFixesSelectionNotifyEvent&>(out).owner;
            }
            if (accept(out)) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

std::optional<Window> SelectionConnection::owner_change(std::chrono::milliseconds limit) {
    if (changed_owner_) return changed_owner_;
    XEvent event;
    next_event(Clock::now() + limit, [&](const XEvent&) { return changed_owner_.has_value(); }, event);
    return changed_owner_;
}

// Asks the owner for `target`; answers the property it was written to, or nothing when the
// owner refused or did not answer in time.
std::optional<Atom> SelectionConnection::convert(Atom target, std::size_t index, Clock::time_point deadline) {
    // A property of its own for each form: an owner still sending an abandoned form cannot
    // write into the answer of the next.
    property_ = XInternAtom(display_, ("MQ_CLIPBOARD_" + std::to_string(index)).c_str(), False);
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(display_);
    XEvent event;
    const bool answered = next_event(deadline, [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.target == target;
    }, event);
    if (!answered || event.xselection.property == None) return std::nullopt;
    return event.xselection.property;
}

std::string SelectionConnection::read_property(std::size_t budget, bool& cut, Atom& type, int& format) {
    std::string bytes;
    long offset = 0;
    while (true) {
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // In pieces of 1 MiB (offsets and lengths are counted in 32-bit units).
        if (XGetWindowProperty(display_, window_, property_, offset, 1 << 18, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success) {
            cut = true;
            break;
        }
        // Xlib hands 16- and 32-bit items over as shorts and longs.
        const std::size_t item_size = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
        const std::size_t size = items * item_size;
        if (size > budget - bytes.size()) {
            cut = true;
        } else if (data && size > 0) {
            bytes.append(reinterpret_cast<const char*>(data), size);
        }
        if (data) XFree(data);
        if (cut || after == 0 || format == 0) break;
        offset += static_cast<long>(items * static_cast<unsigned long>(format) / 32);
    }
    XDeleteProperty(display_, window_, property_);
    XFlush(display_);
    return bytes;
}

// The answer in the property, whole; an incremental transfer (INCR) is followed piece by piece.
std::optional<SelectionConnection::Property> SelectionConnection::take_property(Clock::time_point deadline,
                                                                              std::size_t budget) {
    Property property;
    property.bytes = read_property(budget, property.cut, property.type, property.format);
    if (property.type != incr_) return property;

    // Deleting the INCR property (done above) asks for the first piece; each deletion for the next.
    Property whole;
    while (true) {
        XEvent event;
        const bool arrived = next_event(deadline, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_ &&
                   e.xproperty.state == PropertyNewValue;
        }, event);
        if (!arrived) return std::nullopt;
        bool cut = false;
        std::string piece = read_property(budget - whole.bytes.size(), cut, whole.type, whole.format);
        if (cut || whole.format != 8) {
            whole.cut = true;
            return whole;
        }
        if (piece.empty()) return whole;
        whole.bytes += piece;
    }
}

Result<ClipboardContents> SelectionConnection::read_all(std::size_t limit, std::chrono::milliseconds answer_limit,
                                                        std::chrono::milliseconds total_limit) {
    ClipboardContents contents;
    if (XGetSelectionOwner(display_, clipboard_) == None) return contents;
    contents.owned = true;

    const auto end = Clock::now() + total_limit;
    auto deadline = [&] { return std::min(end, Clock::now() + answer_limit); };
    const auto listed = convert(targets_, 0, deadline());
    if (!listed) return fail("Timed out reading the clipboard: its owner did not answer");
    const auto list = take_property(deadline(), std::size_t{1} << 20);
    if (!list || list->format != 32) return fail("The clipboard's owner did not say what it holds");
    std::vector<Atom> offered(list->bytes.size() / sizeof(long));
    std::memcpy(offered.data(), list->bytes.data(), offered.size() * sizeof(long));

    std::set<Atom> seen;
    for (const Atom target : offered) {
        if (!seen.insert(target).second) continue;
        if (seen.size() > kMaxForms) {
            contents.cut = true;
            break;
        }
        const auto name = atom_name(display_, target);
        if (!name || !is_content(*name)) continue;
        if (Clock::now() >= end) {
            contents.cut = true;
            break;
        }
        if (!convert(target, seen.size(), deadline())) continue;  // refused: the owner does not give this form after all
        std::size_t used = 0;
        for (const auto& kept : contents.targets) used += kept.bytes.size();
        auto answer = take_property(deadline(), limit - used);
        if (!answer || answer->cut) {
            contents.cut = true;
            continue;
        }
        if (answer->format != 8) continue;  // items, not bytes: nothing that carries content
        contents.targets.push_back({*name, atom_name(display_, answer->type).value_or(*name), std::move(answer->bytes)});
    }
    return contents;
}

}  // namespace mq::linux_backend::x11
