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

namespace mq {
namespace {

// The user's clipboard before the copy: every form of it, or at least its text when the
// forms could not be read.
struct KeptClipboard {
    std::optional<ClipboardContents> contents;
    std::optional<std::string> text;
};

KeptClipboard keep(ClipboardText& clipboard, std::optional<std::string> text) {
    auto saved = clipboard.save(kClipboardKeepLimit);
    if (!saved) {
        print_failure("Failed to keep the clipboard (" + saved.error() + "); only its text will be put back");
        return {std::nullopt, std::move(text)};
    }
    if (saved.value().cut) {
        print_failure("The clipboard holds more than " + std::to_string(kClipboardKeepLimit >> 20) +
                      " MiB or did not answer in time; only part of it will be put back");
    }
    return {std::move(saved).value(), std::move(text)};
}

void put_back(ClipboardText& clipboard, const KeptClipboard& kept) {
    // A failure leaves the copied text on the clipboard; there is nobody to tell but the console.
    Result<void> restored;
    if (kept.contents) {
        restored = clipboard.restore(*kept.contents);
    } else if (kept.text) {
        restored = clipboard.write_text(*kept.text);
    }
    if (!restored) {
        print_failure("Failed to put the clipboard back: " + restored.error());
    }
}

// Polls the clipboard for a text that is new and not empty.
std::optional<std::string> wait_for_new_clipboard_text(ClipboardText& clipboard,
                                                       const std::optional<std::string>& earlier) {
    for (int attempt = 0; attempt < kClipboardTries; ++attempt) {
        std::this_thread::sleep_for(kClipboardPollDelay);
        auto text = clipboard.read_text();
        if (text && !text.value().empty() && (!earlier || text.value() != *earlier)) return std::move(text).value();
    }
    return std::nullopt;
}

// A copy slower than the polling: when it lands the user's clipboard is put back. Ends early
// when this program writes the clipboard (the user copied the answer) or a newer capture begins.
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
        if (change == OwnerChange::ByOtherProgram) put_back(clipboard, kept);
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
        if (captured) {
            std::this_thread::sleep_for(kClipboardRestoreDelay);
            put_back(*clipboard, kept);
            return;
        }
        if (!watch) return;
        // The copy may have landed with no new text (the same text, or none), or may land later.
        switch (watch->changed(std::chrono::milliseconds{0})) {
            case OwnerChange::ByOtherProgram:
                std::this_thread::sleep_for(kClipboardRestoreDelay);
                put_back(*clipboard, kept);
                break;
            case OwnerChange::Unchanged:
                LateCopyWatch::start(clipboard, std::move(watch), std::move(kept));
                break;
            case OwnerChange::ByThisProgram:
                break;
        }
    }
};

Capture::Capture(std::string content, std::unique_ptr<Ending> ending)
    : content_(std::move(content)), ending_(std::move(ending)) {}

Capture::Capture(Capture&&) noexcept = default;

Capture::~Capture() {
    if (ending_) ending_->run();
}

Result<Capture> take_content(const Platform& platform, bool capture) {
    auto ending = std::make_unique<Capture::Ending>();
    ending->serialised = std::unique_lock(capture_mutex);
    LateCopyWatch::end();
    ClipboardText& clipboard = *platform.clipboard;
    std::optional<std::string> earlier;
    if (auto text = clipboard.read_text()) earlier = std::move(text).value();
    std::string content = earlier.value_or("");
    if (!capture) return Capture(std::move(content), nullptr);

    // Watching begins before the clipboard is read, so that no change of hands goes unseen.
    auto watch = clipboard.watch();
    if (!watch) {
        print_failure("Failed to watch the clipboard: " + watch.error());
    }
    ending->clipboard = platform.clipboard;
    ending->kept = keep(clipboard, earlier);
    if (watch) ending->watch = std::move(watch).value();

    await_input_permission();
    // Nothing has been copied yet: there is nothing to put back.
    if (auto copied = simulate_copy(*platform.keys); !copied) return Error{copied.error()};
    if (auto captured = wait_for_new_clipboard_text(clipboard, earlier)) {
        content = std::move(*captured);
        ending->captured = true;
    } else {
        print_progress("Timeout waiting for clipboard update, using old clipboard");
    }
    return Capture(std::move(content), std::move(ending));
}

}  // namespace mq
