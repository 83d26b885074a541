#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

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

enum class OwnerChange { Unchanged, ByOtherProgram, ByThisProgram };

// Watches who holds the clipboard, from the moment the watch is made.
class ClipboardWatch {
public:
    virtual ~ClipboardWatch() = default;
    // Waits up to `limit` for the clipboard to change hands since the watch began (a change
    // already seen counts at once) and answers who took it last; Unchanged when nobody did.
    virtual OwnerChange changed(std::chrono::milliseconds limit) = 0;
};

// The clipboard. Any thread may call it except where said; reads are bounded in time.
class ClipboardText {
public:
    virtual ~ClipboardText() = default;
    // Fails when the clipboard holds no text, cannot be read, or its owner does not answer in time.
    virtual Result<std::string> read_text() = 0;
    // Replaces the clipboard's content; the program serves the text until something else
    // takes the clipboard. Fails for text that is not UTF-8.
    virtual Result<void> write_text(const std::string& text) = 0;

    // Reads every form the clipboard's owner offers, at most `limit` bytes over all of them;
    // what does not fit is left out. Not on the event-loop thread.
    virtual Result<ClipboardContents> save(std::size_t limit) = 0;
    // Makes `contents` the clipboard's content again, served by this program; contents that
    // nobody owned leave the clipboard with no owner.
    virtual Result<void> restore(const ClipboardContents& contents) = 0;
    virtual Result<std::unique_ptr<ClipboardWatch>> watch() = 0;
};

}  // namespace mq
