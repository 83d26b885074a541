#include "prompt_window/clipboard_capture.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "accessibility/accessibility.hpp"
#include "base/log.hpp"
#include "copy_paste/copy_paste.hpp"
#include "copy_paste/terminals.hpp"

namespace mq {
namespace {

using Clock = std::chrono::steady_clock;

// The user's clipboard before the copy, every form of it.
using KeptClipboard = ClipboardContents;

// The clipboard whole, or nothing: a clipboard kept in part is never put back as if whole, so it
// must not be written over.
std::optional<KeptClipboard> keep(ClipboardText& clipboard, Clock::time_point deadline) {
    auto saved = clipboard.save(kClipboardKeepLimit, deadline);
    if (!saved) {
        print_failure("Failed to keep the clipboard (" + saved.error() + "); it is not written over, so nothing is copied");
        return std::nullopt;
    }
    if (saved.value().cut) {
        print_failure("The clipboard holds more than " + std::to_string(kClipboardKeepLimit >> 20) +
                      " MiB or did not answer in time; it is not written over, so nothing is copied");
        return std::nullopt;
    }
    return std::move(saved).value();
}

void put_back(ClipboardText& clipboard, const KeptClipboard& kept) {
    // A failure leaves the copied text on the clipboard; there is nobody to tell but the console.
    if (auto restored = clipboard.restore(kept); !restored) {
        print_failure("Failed to put the clipboard back (" + std::to_string(kept.targets.size()) +
                      " forms are lost, the copied selection stays): " + restored.error());
    }
}

// Polls the clipboard for a text that is new and not empty.
std::optional<std::string> wait_for_new_clipboard_text(ClipboardText& clipboard,
                                                       const std::optional<std::string>& earlier,
                                                       Clock::time_point deadline) {
    for (int attempt = 0; attempt < kClipboardTries && Clock::now() < deadline; ++attempt) {
        std::this_thread::sleep_for(kClipboardPollDelay);
        auto text = clipboard.read_text(deadline);
        if (text && !text.value().empty() && (!earlier || text.value() != *earlier)) return std::move(text).value();
    }
    return std::nullopt;
}

// A copy slower than the polling: when the copier's application takes the clipboard, the user's
// clipboard is put back, once. Any other change ends it (another program's copy, or this
// program's: the user copied the answer), and so does a newer capture.
class LateCopyWatch {
public:
    static void start(std::shared_ptr<ClipboardText> clipboard, std::unique_ptr<ClipboardWatch> watch,
                      KeptClipboard kept) {
        auto state = std::make_shared<LateCopyWatch>();
        current() = state;
        // Detached: it holds only what it shares, and a newer capture waits for its end.
        std::thread([state, clipboard = std::move(clipboard), watch = std::move(watch), kept = std::move(kept)] {
            state->run(*clipboard, *watch, kept);
        }).detach();
    }

    // Ends the running watch, if any, after its last look at the clipboard.
    static void end() {
        auto state = std::move(current());
        if (!state) return;
        std::unique_lock lock(state->mutex_);
        state->stop_ = true;
        state->changed_.notify_all();
        // Bounded: putting the clipboard back needs the event loop, which may be busy.
        state->changed_.wait_for(lock, kLateCopyWatch, [&] { return state->done_; });
    }

private:
    static constexpr std::chrono::milliseconds kSlice{20};

    // Guarded by the capture lock.
    static std::shared_ptr<LateCopyWatch>& current() {
        static std::shared_ptr<LateCopyWatch> watch;
        return watch;
    }

    bool stopping() {
        std::lock_guard lock(mutex_);
        return stop_;
    }

    void run(ClipboardText& clipboard, ClipboardWatch& watch, const KeptClipboard& kept) {
        const auto deadline = std::chrono::steady_clock::now() + kLateCopyWatch;
        OwnerChange change = OwnerChange::Unchanged;
        while (change == OwnerChange::Unchanged) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const bool last_look = stopping();
            change = watch.changed(last_look ? std::chrono::milliseconds{0} : std::min(left, kSlice));
            if (last_look) break;
        }
        if (change == OwnerChange::ByCopier) put_back(clipboard, kept);
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool done_ = false;
};

// Captures run one at a time: otherwise a second opening would read the first one's captured text
// as the user's clipboard and put that back, and the user's own clipboard would be lost.
std::mutex capture_mutex;

}  // namespace

// What is left to do when a capture ends, with the capture lock still held.
struct Capture::Ending {
    std::unique_lock<std::mutex> serialised;
    std::shared_ptr<ClipboardText> clipboard;
    KeptClipboard kept;
    std::unique_ptr<ClipboardWatch> watch;  // none when the clipboard cannot be watched
    bool captured = false;                   // a new text arrived within the polling

    void run() {
        if (!clipboard) return;
        if (captured) {
            std::this_thread::sleep_for(kClipboardRestoreDelay);
            put_back(*clipboard, kept);
            return;
        }
        if (!watch) return;
        // The copy may have landed with no new text (the same text, or none), or may land later.
        switch (watch->changed(std::chrono::milliseconds{0})) {
            case OwnerChange::ByCopier:
                std::this_thread::sleep_for(kClipboardRestoreDelay);
                put_back(*clipboard, kept);
                break;
            case OwnerChange::Unchanged:
                LateCopyWatch::start(clipboard, std::move(watch), std::move(kept));
                break;
            case OwnerChange::ByOtherProgram:
            case OwnerChange::ByThisProgram:
                break;
        }
    }
};

Capture::Capture(std::string content, bool withheld_secret, std::unique_ptr<Ending> ending)
    : content_(std::move(content)), withheld_secret_(withheld_secret), ending_(std::move(ending)) {}

Capture::Capture(Capture&&) noexcept = default;

Capture::~Capture() {
    if (ending_) ending_->run();
}

namespace {

// Why no copy keystroke may go to `target`, if one may not.
std::optional<std::string> no_copy_reason(const Platform& platform, std::optional<NativeWindowId> target) {
    // With no window known the keystroke goes where the X focus is, as it always did.
    if (!target) return std::nullopt;
    const WindowFacts facts = platform.foreground->facts(*target);
    // Control+C interrupts a terminal's command; in our own pages it copies our text.
    if (is_terminal(facts)) return "the focused window is a terminal (" + facts.class_name + ")";
    if (facts.ours) return "the focused window is one of ours";
    return std::nullopt;
}

}  // namespace

Result<Capture> take_content(const Platform& platform, bool capture, std::optional<NativeWindowId> target) {
    auto ending = std::make_unique<Capture::Ending>();
    ending->serialised = std::unique_lock(capture_mutex);
    LateCopyWatch::end();
    auto deadline = Clock::now() + kClipboardTries * kClipboardPollDelay + kCaptureSlack;
    ClipboardText& clipboard = *platform.clipboard;

    if (capture && target) {
        // Selecting text publishes it: reading it needs no keystroke and leaves the clipboard alone
        // (nor does it ask the clipboard's owner anything, which may be slow to answer).
        if (auto selected = clipboard.read_selection_of(*target, deadline)) {
            print_progress("Took the selection of the focused application without a keystroke");
            return Capture(std::move(selected).value(), false, nullptr);
        }
    }

    const bool secret = clipboard.holds_secret(deadline);
    std::optional<std::string> earlier;
    if (auto text = clipboard.read_text(deadline)) earlier = std::move(text).value();
    // What the content is when nothing new is captured.
    auto fallback = [&] {
        if (secret) print_progress(kSecretClipboardText);
        return Capture(secret ? std::string() : earlier.value_or(""), secret, std::move(ending));
    };
    if (!capture) return fallback();
    if (const auto reason = no_copy_reason(platform, target)) {
        print_progress("No copy keystroke: " + *reason + "; using the clipboard");
        return fallback();
    }

    // Watching begins before the clipboard is read, so that no change of hands goes unseen.
    auto watch = clipboard.watch(target);
    if (!watch) {
        print_failure("Failed to watch the clipboard: " + watch.error());
    }
    // The polling keeps its share of the time.
    auto kept = keep(clipboard, deadline - kClipboardTries * kClipboardPollDelay);
    if (!kept) return fallback();

    await_input_permission();
    const auto copy_began = Clock::now();
    // Nothing has been copied yet: there is nothing to put back.
    if (auto copied = simulate_copy(*platform.keys); !copied) return Error{copied.error()};
    // The user's own time holding the modifiers does not shorten the polling.
    deadline += Clock::now() - copy_began;
    ending->clipboard = platform.clipboard;
    ending->kept = std::move(*kept);
    if (watch) ending->watch = std::move(watch).value();
    std::string content = secret ? std::string() : earlier.value_or("");
    bool withheld = secret;
    if (auto captured = wait_for_new_clipboard_text(clipboard, earlier, deadline)) {
        content = std::move(*captured);
        withheld = false;
        ending->captured = true;
    } else {
        print_progress("Timeout waiting for clipboard update, using old clipboard");
        if (secret) print_progress(kSecretClipboardText);
    }
    return Capture(std::move(content), withheld, std::move(ending));
}

}  // namespace mq
