#pragma once
// Takes the user's selection (by the copy the focused application makes, or from PRIMARY where
// it has no copy key) and gives the user's clipboard back whole.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "framework/bounded_json.hpp"
#include "platform/platform.hpp"

namespace mq {

inline constexpr int kClipboardTries = 20;
inline constexpr std::chrono::milliseconds kClipboardPollDelay{10};
inline constexpr std::chrono::milliseconds kClipboardRestoreDelay{10};
// The whole capture, whatever the clipboard's and the selection's owners do: the polling's
// tries and this much more. Time the user spends holding keys before the copy is not counted.
inline constexpr std::chrono::milliseconds kCaptureSlack{500};
// What is kept of the user's clipboard while the copy keystroke replaces it.
inline constexpr std::size_t kClipboardKeepLimit = std::size_t{64} << 20;
// How long a copy that lands after the polling is watched for, to put the clipboard back then;
// the watch ends sooner when the prompt window is hidden again.
inline constexpr std::chrono::milliseconds kLateCopyWatch{2000};
// The content goes to the page in one message and comes back in another: written in a JSON
// string every byte may take six ("\u0001"), so this much always fits a page message.
inline constexpr std::size_t kJsonEscapeGrowth = 6;
inline constexpr std::size_t kCapturedContentLimit = (kOutsideJsonBounds.max_bytes / kJsonEscapeGrowth) >> 20 << 20;
static_assert(kCapturedContentLimit > 0 && kCapturedContentLimit * kJsonEscapeGrowth < kOutsideJsonBounds.max_bytes);

// Why an opening's content is empty when the clipboard was not used.
inline constexpr const char* kSecretClipboardText = "The clipboard holds a password, so it was not used.";
// Why an opening's content is empty when it was over kCapturedContentLimit.
inline const std::string kContentTooLargeText =
    "The selection is larger than " + std::to_string(kCapturedContentLimit >> 20) + " MiB: select less";

// The content of one opening: the clipboard text, or (when asked to capture) the selection of
// window `target`, taken the way that window's kind copies (copy_paste/window_keys.hpp): the
// copy keystroke where it has a copy key, PRIMARY where it has none (when the target's process
// or a descendant of it holds it), none where no key may be sent (then the clipboard text).
// A keystroke is sent only when every form of the user's clipboard could be kept. The kept
// clipboard is put back when the capture ends, after the prompt window has been shown, also
// when the copy of the target's application lands after the polling gave up, as long as
// `prompt_shown` says the prompt window (asked to show before the capture ends) is shown. A
// clipboard marked as a secret is never the content, nor is one over kCapturedContentLimit.
// Captures run one at a time (from take_content until the capture ends), and each ends the
// watch for a late copy that an earlier one left running.
class Capture {
public:
    struct Ending;
    enum class Withheld { Nothing, Secret, TooLarge };
    Capture(std::string content, Withheld withheld, std::unique_ptr<Ending> ending);
    Capture(Capture&&) noexcept;
    Capture& operator=(Capture&&) = delete;
    ~Capture();

    // Empty when withheld.
    const std::string& content() const { return content_; }
    Withheld withheld() const { return withheld_; }

private:
    std::string content_;
    Withheld withheld_ = Withheld::Nothing;
    std::unique_ptr<Ending> ending_;
};

Result<Capture> take_content(const Platform& platform, bool capture, std::optional<NativeWindowId> target,
                             std::function<bool()> prompt_shown);

}  // namespace mq
