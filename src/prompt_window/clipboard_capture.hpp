#pragma once
// Takes the user's selection (the primary selection of the focused application, else through the
// clipboard) and gives the user's clipboard back whole.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace mq {

inline constexpr int kClipboardTries = 20;
inline constexpr std::chrono::milliseconds kClipboardPollDelay{10};
inline constexpr std::chrono::milliseconds kClipboardRestoreDelay{10};
// The whole capture, whatever the clipboard's and the selection's owners do: the polling's
// tries and this much more. Time the user spends holding modifiers before the copy is not counted.
inline constexpr std::chrono::milliseconds kCaptureSlack{500};
// What is kept of the user's clipboard while the copy keystroke replaces it.
inline constexpr std::size_t kClipboardKeepLimit = std::size_t{64} << 20;
// How long a copy that lands after the polling is watched for, to put the clipboard back then.
inline constexpr std::chrono::milliseconds kLateCopyWatch{2000};

// Why an opening's content is empty when the clipboard was not used.
inline constexpr const char* kSecretClipboardText = "The clipboard holds a password, so it was not used.";

// The content of one opening: the clipboard text, or (when asked to capture) the selection of
// window `target`. The selection is the target application's primary selection when it holds
// one; otherwise it is copied with a simulated keystroke, never into a terminal or a window of
// ours, and only when every form of the user's clipboard could be kept. The kept clipboard is
// put back when the capture ends, after the prompt window has been shown, also when the copy of
// the target's application lands after the polling gave up. A clipboard marked as a secret is
// never the content. Captures run one at a time (from take_content until the capture ends), and
// each ends the watch for a late copy that an earlier one left running.
class Capture {
public:
    struct Ending;
    Capture(std::string content, bool withheld_secret, std::unique_ptr<Ending> ending);
    Capture(Capture&&) noexcept;
    Capture& operator=(Capture&&) = delete;
    ~Capture();

    const std::string& content() const { return content_; }
    // The clipboard's text was a secret and was left out of the content.
    bool withheld_secret() const { return withheld_secret_; }

private:
    std::string content_;
    bool withheld_secret_ = false;
    std::unique_ptr<Ending> ending_;
};

Result<Capture> take_content(const Platform& platform, bool capture, std::optional<NativeWindowId> target);

}  // namespace mq
