#include "scripted_owner.hpp"

#include <X11/Xatom.h>
#include <poll.h>

namespace mq::desktop_test {

XSelectionEvent answer_targets(Display* display, const XSelectionRequestEvent& request, const Forms& forms) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    if (request.target == XInternAtom(display, "TARGETS", False)) {
        std::vector<Atom> atoms = {request.target};
        for (const auto& form : forms) atoms.push_back(XInternAtom(display, form.first.c_str(), False));
        XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        reply.property = request.property;
    }
    return reply;
}

ScriptedOwner::ScriptedOwner(ScriptedOwnerOptions options) : options_(std::move(options)) {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, options_.selection, False), window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
}

ScriptedOwner::~ScriptedOwner() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
}

void ScriptedOwner::answer(const XSelectionRequestEvent& request) {
    if (request.target == XInternAtom(display_, "TARGETS", False)) std::this_thread::sleep_for(options_.targets_delay);
    XSelectionEvent reply = answer_targets(display_, request, options_.forms);
    for (const auto& form : options_.forms) {
        if (request.target != XInternAtom(display_, form.first.c_str(), False)) continue;
        reply.property = request.property;
        if (!options_.endless && form.second.size() <= kPiece) {
            XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(form.second.data()),
                            static_cast<int>(form.second.size()));
            break;
        }
        // Incremental: the reader deletes the property for each next piece.
        XSelectInput(display_, request.requestor, PropertyChangeMask | StructureNotifyMask);
        long size = static_cast<long>(form.second.size());
        XChangeProperty(display_, request.requestor, request.property, XInternAtom(display_, "INCR", False), 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
        std::size_t index = 0;
        {
            const std::lock_guard lock(sent_mutex_);
            index = sent_by_transfer_.size();
            sent_by_transfer_.push_back(0);
        }
        transfers_in_flight_[{request.requestor, request.property}] = {&form.second, request.target, 0, index};
        ++transfers_;
        break;
    }
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}

std::vector<std::size_t> ScriptedOwner::sent_by_transfer() const {
    const std::lock_guard lock(sent_mutex_);
    return sent_by_transfer_;
}

void ScriptedOwner::next_piece(Window requestor, Atom property) {
    auto it = transfers_in_flight_.find({requestor, property});
    if (it == transfers_in_flight_.end()) return;
    Transfer& transfer = it->second;
    const std::string& bytes = *transfer.bytes;
    // The same bytes again and again when endless, never the empty piece that ends a transfer.
    const std::size_t offset = options_.endless ? 0 : transfer.offset;
    const std::size_t size = std::min(kPiece, bytes.size() - offset);
    XChangeProperty(display_, requestor, property, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data() + offset), static_cast<int>(size));
    transfer.offset += size;
    {
        const std::lock_guard lock(sent_mutex_);
        sent_by_transfer_[transfer.index] += size;
    }
    if (!options_.endless && size == 0) transfers_in_flight_.erase(it);
    XFlush(display_);
}

void ScriptedOwner::serve() {
    while (!stop_) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionRequest) answer(event.xselectionrequest);
            if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                next_piece(event.xproperty.window, event.xproperty.atom);
            }
            if (event.type == DestroyNotify) {
                for (auto it = transfers_in_flight_.begin(); it != transfers_in_flight_.end();) {
                    if (it->first.first != event.xdestroywindow.window) {
                        ++it;
                        continue;
                    }
                    it = transfers_in_flight_.erase(it);
                    ++abandoned_;
                }
            }
        }
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, 5);
    }
}

}  // namespace mq::desktop_test
