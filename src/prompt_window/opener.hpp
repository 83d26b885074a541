#pragma once
// The one road by which the prompt window opens.
#include <optional>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "prompts/records.hpp"

namespace mq {

// Remembers the foreground window, captures the selection when asked to (or takes the clipboard
// text), records the open request, shows window "prompt" and emits "open_prompt". Blocks its
// worker thread for its waits; never run it on the event-loop thread.
Result<void> capture_and_open_prompt(const AppHandle& app, std::optional<PromptContext> context);

}  // namespace mq
