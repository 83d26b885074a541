#pragma once
// The one road by which the prompt window opens.
#include <chrono>
#include <optional>

#include "app/prompt_list.hpp"
#include "framework/app.hpp"
#include "framework/result.hpp"

namespace mq {

inline constexpr int kClipboardTries = 20;
inline constexpr std::chrono::milliseconds kClipboardPollDelay{10};
inline constexpr std::chrono::milliseconds kClipboardRestoreDelay{10};

// Remembers the foreground window, captures the selection when asked to (or takes the clipboard
// text), records the open request, shows window "prompt" and emits "open_prompt". Blocks its
// worker thread for its waits; never run it on the event-loop thread.
Result<void> capture_and_open_prompt(const AppHandle& app, std::optional<PromptContext> context);

}  // namespace mq
