#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/foreground.hpp"

namespace mq {

// One form of the clipboard's content, as its owner answered for it.
struct ClipboardTarget {
    std::string name;   // what was asked for: "image/png", "UTF8_STRING"
    std::string type;   // what the owner said the bytes are (often the same as `name`)
    std::string bytes;
    bool operator==(const ClipboardTarget&) const = default;
};

// Everything the clipboard held at one moment.
struct ClipboardContents {
    bool owned = false;  // false: nobody held the clipboard, so there was nothing to keep
    std::vector<ClipboardTarget> targets;
    // Some forms were left out: over the size bound or the time bound, or not answered.
    bool cut = false;
};

// The most text a read takes from another program; more fails the read.
inline constexpr std::size_t kClipboardTextLimit = std::size_t{64} << 20;

// A text read within a size bound: `too_large` (and `text` empty) when the text is longer.
struct BoundedText {
    std::string text;
    bool too_large = false;
};

// Password managers offer this form, with the text "secret", beside a password they copy.
inline constexpr std::string_view kSecretHintTarget = "x-kde-passwordManagerHint";
inline bool marks_secret(const ClipboardTarget& target) {
    return target.name == kSecretHintTarget && target.bytes == "secret";
}

// ByCopier: the application of the window that the watch was made for.
enum class OwnerChange { Unchanged, ByCopier, ByOtherProgram, ByThisProgram };

// Watches who holds the clipboard, from the moment the watch is made.
class ClipboardWatch {
public:
    virtual ~ClipboardWatch() = default;
    // Waits up to `limit` for the clipboard to change hands since the watch began (a change
    // already seen counts at once) and answers who took it last; Unchanged when nobody did.
    virtual OwnerChange changed(std::chrono::milliseconds limit) = 0;
    // Waits up to `limit` for a change of hands that no call of this one has answered yet;
    // answers whether one came.
    virtual bool next_change(std::chrono::milliseconds limit) = 0;
};

// The clipboard. Any thread may call it except where said; reads are bounded in time.
class ClipboardText {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~ClipboardText() = default;
    // Fails when the clipboard holds no text, cannot be read, holds more than kClipboardTextLimit
    // or its owner does not answer in time.
    virtual Result<std::string> read_text() = 0;
    // The same with a text longer than `limit` told apart, given up at `deadline` at the latest.
    virtual Result<BoundedText> read_text(std::size_t limit, Clock::time_point deadline) = 0;
    // Whether the clipboard's owner marks its content as a secret (see kSecretHintTarget). An
    // owner that does not answer by `deadline` does not mark it (nor will it give its text).
    virtual bool holds_secret(Clock::time_point deadline) = 0;
    // Replaces the clipboard's content; the program serves the text until something else
    // takes the clipboard. Fails for text that is not UTF-8.
    virtual Result<void> write_text(const std::string& text) = 0;

    // Reads every form the clipboard's owner offers, at most `limit` bytes over all of them and
    // until `deadline` at the latest; what does not fit is left out (and `cut` set). Not on the
    // event-loop thread.
    virtual Result<ClipboardContents> save(std::size_t limit, Clock::time_point deadline) = 0;
    // Makes `contents` the clipboard's content again, served by this program; contents that
    // nobody owned leave the clipboard with no owner.
    virtual Result<void> restore(const ClipboardContents& contents) = 0;
    // `copier`: changes made by that window's process or one of its descendants, as the window
    // system knows them, are told apart (OwnerChange::ByCopier).
    virtual Result<std::unique_ptr<ClipboardWatch>> watch(std::optional<NativeWindowId> copier) = 0;

    // The primary selection, when it is held by the process of `window` or one of its
    // descendants, as the window system knows them (never by what a window claims of itself:
    // any client can claim a process id). Fails when another program (or nobody) holds it, it
    // holds no text or an empty one, or it does not answer by `deadline`. Not on the event-loop
    // thread.
    virtual Result<BoundedText> read_selection_of(NativeWindowId window, std::size_t limit,
                                                  Clock::time_point deadline) = 0;
    // Makes `text` the primary selection, served by this program (what some terminals paste).
    virtual Result<void> write_selection_text(const std::string& text) = 0;
};

}  // namespace mq
