#pragma once
// The open request handed to the prompt page, and the process-wide slot that keeps it until a
// page takes it.
#include <optional>
#include <string>

#include "framework/json.hpp"

namespace mq {

struct PendingPrompt {
    std::string prompt_id;  // empty when no prompt was chosen
    std::string source;     // "clipboard" when a prompt was chosen, "manual" otherwise
    std::string content;
    std::string notice;     // why the content is empty when the clipboard was withheld; mostly empty
    std::string error;      // why the capture refused the content (then empty); mostly empty
    bool operator==(const PendingPrompt&) const = default;
};

// {"prompt_id":..,"source":..,"content":..} in that order, then "notice" and "error" when there
// are.
OrderedJson to_json(const PendingPrompt& pending);

// PENDING_PROMPT: replaces whatever the slot holds.
void set_pending_prompt(PendingPrompt pending);
// Takes the request out of the slot, leaving it empty. The prompt page takes it when it mounts
// and after every "open_prompt" it handles, so that a page loaded anew never runs it again.
std::optional<PendingPrompt> take_pending_prompt();

}  // namespace mq
