#pragma once
// Takes the user's selection through the clipboard and gives the user's clipboard back whole.
#include <chrono>
#include <cstddef>
#include <string>

#include "framework/result.hpp"
#include "platform/platform.hpp"

namespace mq {

inline constexpr int kClipboardTries = 20;
inline constexpr std::chrono::milliseconds kClipboardPollDelay{10};
inline constexpr std::chrono::milliseconds kClipboardRestoreDelay{10};
// What is kept of the user's clipboard while the copy keystroke replaces it.
inline constexpr std::size_t kClipboardKeepLimit = std::size_t{64} << 20;
// How long a copy that lands after the polling is watched for, to put the clipboard back then.
inline constexpr std::chrono::milliseconds kLateCopyWatch{2000};

// The opening's content: the clipboard text, or (when `capture` is set) the selection copied
// with a simulated keystroke. Around the copy every form of the user's clipboard is kept and
// put back, also when the copy lands only after the polling gave up. Captures run one at a
// time, and each ends the watch for a late copy that an earlier one left running.
Result<std::string> take_content(const Platform& platform, bool capture);

}  // namespace mq
