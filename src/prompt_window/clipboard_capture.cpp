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
#include "copy_paste/window_keys.hpp"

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
        print_failure("Failed to keep the clipboard: it holds more than " + std::to_string(kClipboardKeepLimit >> 20) +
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

// Whether a text read after the copy is the copy's: not empty and not the earlier text. A text
// over the bound is unknown, so it is new only when the earlier one was not over it too.
bool is_new(const BoundedText& read, const std::optional<BoundedText>& earlier) {
    if (read.too_large) return !earlier || !earlier->too_large;
    return !read.text.empty() && (!earlier || earlier->too_large || read.text != earlier->text);
}

// Polls the clipboard for a text that is new and not empty: each try waits for the poll delay,
// or less when the clipboard changes hands meanwhile.
std::optional<BoundedText> wait_for_new_clipboard_text(ClipboardText& clipboard, ClipboardWatch* watch,
                                                       const std::optional<BoundedText>& earlier,
                                                       Clock::time_point deadline) {
    for (int attempt = 0; attempt < kClipboardTries && Clock::now() < deadline; ++attempt) {
        if (watch) {
            (void)watch->next_change(kClipboardPollDelay);
        } else {
            std::this_thread::sleep_for(kClipboardPollDelay);
        }
        auto text = clipboard.read_text(kCapturedContentLimit, deadline);
        if (text && is_new(text.value(), earlier)) return std::move(text).value();
    }
    return std::nullopt;
}

// A copy slower than the polling: when the copier's application takes the clipboard while the
// prompt window is up, the user's clipboard is put back, once. Any other
// change ends it (another program's copy, or this program's: the user copied the answer), and
// so do the prompt window's hiding (the user is back in the application: a copy there is the
// user's) and a newer capture.
class LateCopyWatch {
public:
    static void start(std::shared_ptr<ClipboardText> clipboard, std::unique_ptr<ClipboardWatch> watch,
                      KeptClipboard kept, std::function<bool()> prompt_shown) {
        auto state = std::make_shared<LateCopyWatch>();
        current() = state;
        // Detached: it holds only what it shares, and a newer capture waits for its end.
        std::thread([state, clipboard = std::move(clipboard), watch = std::move(watch), kept = std::move(kept),
                     prompt_shown = std::move(prompt_shown)] {
            state->run(*clipboard, *watch, kept, prompt_shown);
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

    void run(ClipboardText& clipboard, ClipboardWatch& watch, const KeptClipboard& kept,
             const std::function<bool()>& prompt_shown) {
        const auto deadline = std::chrono::steady_clock::now() + kLateCopyWatch;
        // The window was asked to show before the watch began: once it is hidden, the user is back.
        auto user_is_back = [&] { return !prompt_shown(); };
        OwnerChange change = OwnerChange::Unchanged;
        while (change == OwnerChange::Unchanged && !user_is_back()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const bool last_look = stopping();
            change = watch.changed(last_look ? std::chrono::milliseconds{0} : std::min(left, kSlice));
            if (last_look) break;
        }
        if (change == OwnerChange::ByCopier && !user_is_back()) put_back(clipboard, kept);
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

// A key the user presses while the chord is typed (the shortcut again, in a burst of presses)
// activates that shortcut's grab, which takes the rest of the chord away from the application.
// A key down once the chord is sent says so may have happened: the chord goes again once the
// keys are up (a second copy of the same selection changes nothing), a bounded number of times.
constexpr int kCopyAttempts = 3;

Result<void> copy_undisturbed(KeySynthesizer& keys, CopyRoad road) {
    for (int attempt = 1;; ++attempt) {
        if (auto copied = simulate_copy(keys, road); !copied) return copied;
        if (attempt == kCopyAttempts) return {};
        auto look = keys.begin();
        if (!look || look.value()->wait_for_keys_up(std::chrono::milliseconds{0})) return {};
    }
}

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
    std::function<bool()> prompt_shown;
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
                // Hidden already: the user is back in the application, and the copy is theirs.
                if (!prompt_shown()) break;
                std::this_thread::sleep_for(kClipboardRestoreDelay);
                put_back(*clipboard, kept);
                break;
            case OwnerChange::Unchanged:
                LateCopyWatch::start(clipboard, std::move(watch), std::move(kept), std::move(prompt_shown));
                break;
            case OwnerChange::ByOtherProgram:
            case OwnerChange::ByThisProgram:
                break;
        }
    }
};

Capture::Capture(std::string content, Withheld withheld, std::unique_ptr<Ending> ending)
    : content_(std::move(content)), withheld_(withheld), ending_(std::move(ending)) {
    if (withheld_ != Withheld::Nothing) content_.clear();
}

Capture::Capture(Capture&&) noexcept = default;

Capture::~Capture() {
    if (ending_) ending_->run();
}

namespace {

// How the selection of `target` is taken, and why no keystroke is sent where none is.
std::pair<CopyRoad, std::string> copy_road(const Platform& platform, std::optional<NativeWindowId> target) {
    // With no window known the keystroke goes where the X focus is, as it always did.
    if (!target) return {CopyRoad::ControlC, {}};
    const WindowFacts facts = platform.foreground->facts(*target);
    // In our own pages a copy would take our own text.
    if (facts.ours) return {CopyRoad::NoKey, "the focused window is one of ours"};
    const WindowKeys keys = window_keys(facts);
    if (keys.copy == CopyRoad::NoKey) return {CopyRoad::NoKey, keys.name + " has no copy key the program may send"};
    return {keys.copy, {}};
}

Capture::Withheld withheld_for(const BoundedText& text) {
    if (!text.too_large) return Capture::Withheld::Nothing;
    print_failure("Failed to take the selection: " + kContentTooLargeText);
    return Capture::Withheld::TooLarge;
}

}  // namespace

Result<Capture> take_content(const Platform& platform, bool capture, std::optional<NativeWindowId> target,
                             std::function<bool()> prompt_shown) {
    auto ending = std::make_unique<Capture::Ending>();
    ending->serialised = std::unique_lock(capture_mutex);
    LateCopyWatch::end();
    auto deadline = Clock::now() + kClipboardTries * kClipboardPollDelay + kCaptureSlack;
    ClipboardText& clipboard = *platform.clipboard;
    const auto [road, no_key_reason] = capture ? copy_road(platform, target) : std::pair{CopyRoad::NoKey, std::string()};

    if (road == CopyRoad::Primary) {
        // No copy key: what the terminal (or a program inside it) selected last is its PRIMARY.
        if (auto selected = clipboard.read_selection_of(*target, kCapturedContentLimit, deadline)) {
            print_progress("Took the selection of the focused terminal from PRIMARY");
            const auto withheld = withheld_for(selected.value());
            return Capture(std::move(selected.value().text), withheld, nullptr);
        }
    }

    const bool secret = clipboard.holds_secret(deadline);
    std::optional<BoundedText> earlier;
    if (auto text = clipboard.read_text(kCapturedContentLimit, deadline)) earlier = std::move(text).value();
    // What the content is when nothing new is captured.
    auto fallback = [&] {
        if (secret) {
            print_progress(kSecretClipboardText);
            return Capture({}, Capture::Withheld::Secret, std::move(ending));
        }
        const BoundedText text = earlier.value_or(BoundedText{});
        const auto withheld = withheld_for(text);
        return Capture(text.text, withheld, std::move(ending));
    };
    if (!capture) return fallback();
    if (road == CopyRoad::Primary) {
        print_progress("No copy keystroke: the focused terminal holds no selection; using the clipboard");
        return fallback();
    }
    if (road == CopyRoad::NoKey) {
        print_progress("No copy keystroke: " + no_key_reason + "; using the clipboard");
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
    if (auto copied = copy_undisturbed(*platform.keys, road); !copied) return Error{copied.error()};
    // The user's own time holding keys does not shorten the polling.
    deadline += Clock::now() - copy_began;
    ending->clipboard = platform.clipboard;
    ending->kept = std::move(*kept);
    ending->prompt_shown = std::move(prompt_shown);
    if (watch) ending->watch = std::move(watch).value();
    if (auto captured = wait_for_new_clipboard_text(clipboard, ending->watch.get(), earlier, deadline)) {
        ending->captured = true;
        const auto withheld = withheld_for(*captured);
        return Capture(std::move(captured->text), withheld, std::move(ending));
    }
    print_progress("Timeout waiting for clipboard update, using old clipboard");
    return fallback();
}

}  // namespace mq
