#pragma once
// Another X client holding a selection, served from its own connection and thread, with the ways
// real owners misbehave: slow to list what it holds, forms too large for one property (sent
// incrementally, as xclip does), and an incremental transfer without end.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mq::desktop_test {

using Forms = std::vector<std::pair<std::string, std::string>>;  // target name, bytes

// What an owner sends back for `request`: a refusal until it sets the reply's property. For a
// TARGETS request it writes the list of `forms` and sets it.
XSelectionEvent answer_targets(Display* display, const XSelectionRequestEvent& request, const Forms& forms);

struct ScriptedOwnerOptions {
    const char* selection = "CLIPBOARD";
    Forms forms;
    std::chrono::milliseconds targets_delay{0};              // before answering TARGETS
    bool endless = false;  // every form an INCR transfer that never ends: the form whole (up to kPiece) again and again
};

class ScriptedOwner {
public:
    explicit ScriptedOwner(ScriptedOwnerOptions options);
    ~ScriptedOwner();
    ScriptedOwner(const ScriptedOwner&) = delete;
    ScriptedOwner& operator=(const ScriptedOwner&) = delete;

    // Pieces of an incremental transfer; also the size above which a form is sent in pieces.
    static constexpr std::size_t kPiece = 256 * 1024;

    // Bytes sent by each incremental transfer, in the order they began.
    std::vector<std::size_t> sent_by_transfer() const;
    // Incremental transfers begun, and those whose reader went away (its window destroyed).
    std::size_t transfers() const { return transfers_; }
    std::size_t abandoned() const { return abandoned_; }

private:
    struct Transfer {
        const std::string* bytes = nullptr;
        Atom type = None;
        std::size_t offset = 0;
        std::size_t index = 0;  // in sent_by_transfer_
    };
    void serve();
    void answer(const XSelectionRequestEvent& request);
    void next_piece(Window requestor, Atom property);

    ScriptedOwnerOptions options_;
    Display* display_ = nullptr;
    Window window_ = 0;
    std::map<std::pair<Window, Atom>, Transfer> transfers_in_flight_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> transfers_{0};
    std::atomic<std::size_t> abandoned_{0};
    mutable std::mutex sent_mutex_;
    std::vector<std::size_t> sent_by_transfer_;
};

}  // namespace mq::desktop_test
