#pragma once
#include <string>

#include "framework/result.hpp"

namespace mq {

// The clipboard's text. Any thread may call it; reads are bounded in time.
class ClipboardText {
public:
    virtual ~ClipboardText() = default;
    // Fails when the clipboard holds no text, cannot be read, or its owner does not answer in time.
    virtual Result<std::string> read_text() = 0;
    // Replaces the clipboard's content; the program serves the text until something else
    // takes the clipboard. Fails for text that is not UTF-8.
    virtual Result<void> write_text(const std::string& text) = 0;
};

}  // namespace mq
