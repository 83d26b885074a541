#pragma once
// The one road by which the prompt window opens.
#include <optional>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "prompts/records.hpp"

namespace mq {

// Remembers the foreground window, captures the selection when asked to (or takes the clipboard
// text), records the open request, shows window "prompt" and emits "open_prompt". With the
// prompt window itself in front it neither remembers nor captures: a prompt's press emits
// "rerun_prompt" {"prompt_id"} for the page to run it on the text it holds, and the window comes
// forward. At most one opening runs: a press while one is under way ends at once, folded into
// it. Blocks its worker thread for its waits; never run it on the event-loop thread.
Result<void> capture_and_open_prompt(const AppHandle& app, std::optional<PromptContext> context);

}  // namespace mq
