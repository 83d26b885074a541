#pragma once
// Takes the user's selection through the clipboard and gives the user's clipboard back whole.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace mq {

inline constexpr int kClipboardTries = 20;
inline constexpr std::chrono::milliseconds kClipboardPollDelay{10};
inline constexpr std::chrono::milliseconds kClipboardRestoreDelay{10};
// What is kept of the user's clipboard while the copy keystroke replaces it.
inline constexpr std::size_t kClipboardKeepLimit = std::size_t{64} << 20;
// How long a copy that lands after the polling is watched for, to put the clipboard back then.
inline constexpr std::chrono::milliseconds kLateCopyWatch{2000};

// The content of one opening: the clipboard text, or (when asked to capture) the selection copied
// with a simulated keystroke. Around the copy every form of the user's clipboard is kept; it is
// put back when the capture ends, after the prompt window has been shown, also when the copy
// lands only after the polling gave up. Captures run one at a time (from take_content until the
// capture ends), and each ends the watch for a late copy that an earlier one left running.
class Capture {
public:
    struct Ending;
    Capture(std::string content, std::unique_ptr<Ending> ending);
    Capture(Capture&&) noexcept;
    Capture& operator=(Capture&&) = delete;
    ~Capture();

    const std::string& content() const { return content_; }

private:
    std::string content_;
    std::unique_ptr<Ending> ending_;
};

Result<Capture> take_content(const Platform& platform, bool capture);

}  // namespace mq
