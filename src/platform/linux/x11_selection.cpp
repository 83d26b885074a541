#include "platform/linux/x11_selection.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "platform/linux/x11_property.hpp"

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
                                                                       Selection selection, bool watch_owner) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return fail("Failed to open the X display " + display_name + " for the clipboard");
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom atom = XInternAtom(display, selection == Selection::Clipboard ? "CLIPBOARD" : "PRIMARY", False);
    std::unique_ptr<SelectionConnection> connection(new SelectionConnection(display, window, atom));
    if (watch_owner) {
        int error_base = 0;
        if (!XFixesQueryExtension(display, &connection->fixes_event_base_, &error_base)) {
            return fail("The X server cannot report who takes the clipboard (no XFixes)");
        }
        XFixesSelectSelectionInput(display, window, atom, XFixesSetSelectionOwnerNotifyMask);
    }
    XSync(display, False);
    return connection;
}

SelectionConnection::SelectionConnection(Display* display, Window window, Atom selection)
    : display_(display),
      window_(window),
      selection_(selection),
      targets_(XInternAtom(display, "TARGETS", False)),
      incr_(XInternAtom(display, "INCR", False)) {}

Window SelectionConnection::owner() { return XGetSelectionOwner(display_, selection_); }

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
                ++owner_changes_;
            }
            if (accept(out)) return true;
        }
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // Rounded up: a wait that ends short of the deadline would read as a refusal, not silence.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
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

bool SelectionConnection::next_owner_change(std::chrono::milliseconds limit) {
    XEvent event;
    next_event(Clock::now() + limit, [&](const XEvent&) { return owner_changes_ > owner_changes_answered_; }, event);
    if (owner_changes_ == owner_changes_answered_) return false;
    owner_changes_answered_ = owner_changes_;
    return true;
}

// Asks the owner for `target`; answers the property it was written to, or nothing when the
// owner refused or did not answer in time.
std::optional<Atom> SelectionConnection::convert(Atom target, std::size_t index, Clock::time_point deadline) {
    // A property of its own for each form: an owner still sending an abandoned form cannot
    // write into the answer of the next.
    property_ = XInternAtom(display_, ("MQ_CLIPBOARD_" + std::to_string(index)).c_str(), False);
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, selection_, target, property_, window_, CurrentTime);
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
        // In pieces of 1 MiB (offsets and lengths are counted in 32-bit units).
        const auto read = x11::read_property(display_, window_, property_, offset, 1 << 18, AnyPropertyType);
        if (!read) {
            cut = true;
            break;
        }
        type = read->type;
        format = read->format;
        const std::string_view piece = read->bytes();
        if (piece.size() > budget - bytes.size()) {
            cut = true;
        } else {
            bytes.append(piece);
        }
        if (cut || read->bytes_after == 0 || format == 0) break;
        offset += static_cast<long>(read->items * static_cast<unsigned long>(format) / 32);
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

std::optional<SelectionConnection::Property> SelectionConnection::fetch(Atom target, std::size_t index,
                                                                      std::size_t budget, Clock::time_point deadline) {
    if (!convert(target, index, deadline)) return std::nullopt;
    auto answer = take_property(deadline, budget);
    if (!answer || answer->cut) return std::nullopt;
    return answer;
}

std::optional<std::vector<Atom>> SelectionConnection::targets(Clock::time_point deadline) {
    if (!convert(targets_, 0, deadline)) return std::nullopt;
    return listed_targets(deadline);
}

std::optional<std::vector<Atom>> SelectionConnection::listed_targets(Clock::time_point deadline) {
    const auto list = take_property(deadline, std::size_t{1} << 20);
    if (!list || list->cut || list->format != 32) return std::nullopt;
    std::vector<Atom> offered(list->bytes.size() / sizeof(long));
    std::memcpy(offered.data(), list->bytes.data(), offered.size() * sizeof(long));
    return offered;
}

Result<ClipboardContents> SelectionConnection::read_all(std::size_t limit, std::chrono::milliseconds answer_limit,
                                                        Clock::time_point end) {
    ClipboardContents contents;
    if (owner() == None) return contents;
    contents.owned = true;

    auto deadline = [&] { return std::min(end, Clock::now() + answer_limit); };
    if (!convert(targets_, 0, deadline())) return fail("Timed out reading the clipboard: its owner did not answer");
    const auto offered = listed_targets(deadline());
    if (!offered) return fail("The clipboard's owner did not say what it holds");

    std::set<Atom> seen;
    for (const Atom target : *offered) {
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
        if (!convert(target, seen.size(), deadline())) {
            // Refused: the owner does not give this form after all. Silence is another matter.
            if (Clock::now() >= end) contents.cut = true;
            continue;
        }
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

Result<BoundedText> SelectionConnection::read_text(std::size_t limit, Clock::time_point deadline) {
    if (owner() == None) return fail("The clipboard holds no text");
    for (const char* form : {"UTF8_STRING", "STRING"}) {
        const Atom target = XInternAtom(display_, form, False);
        if (!convert(target, 1, deadline)) {
            if (Clock::now() >= deadline) break;
            continue;  // refused: try the next form
        }
        auto answer = take_property(deadline, limit);
        if (!answer) break;
        if (answer->cut) return BoundedText{{}, true};
        if (answer->format != 8) continue;
        if (target == XA_STRING) {
            gchar* utf8 = g_convert(answer->bytes.data(), static_cast<gssize>(answer->bytes.size()), "UTF-8",
                                    "ISO-8859-1", nullptr, nullptr, nullptr);
            if (!utf8) return fail("The clipboard's text could not be read");
            BoundedText text{utf8, false};
            g_free(utf8);
            // Latin-1 grows as UTF-8.
            if (text.text.size() > limit) return BoundedText{{}, true};
            return text;
        }
        if (!g_utf8_validate(answer->bytes.data(), static_cast<gssize>(answer->bytes.size()), nullptr)) {
            return fail("The clipboard's text is not valid UTF-8");
        }
        return BoundedText{std::move(answer->bytes), false};
    }
    if (Clock::now() >= deadline) return fail("Timed out reading the clipboard: its owner did not answer");
    return fail("The clipboard holds no text");
}

std::optional<bool> SelectionConnection::offers(const std::string& name, const std::string& bytes,
                                                Clock::time_point deadline) {
    if (owner() == None) return false;
    const auto offered = targets(deadline);
    if (!offered) return std::nullopt;
    const Atom target = XInternAtom(display_, name.c_str(), False);
    if (std::find(offered->begin(), offered->end(), target) == offered->end()) return false;
    const auto answer = fetch(target, 1, bytes.size() + 1, deadline);
    if (!answer && Clock::now() >= deadline) return std::nullopt;
    return answer && answer->bytes == bytes;
}

}  // namespace mq::linux_backend::x11
