#pragma once
// The records by which the native side knows a prompt: a menu entry (identifier, name, capture
// flag) and the context an opening hands to the prompt window.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/json.hpp"

namespace mq {

struct PromptMenuItem {
    std::string id;
    std::string name;
    bool use_selected_text = true;
    bool operator==(const PromptMenuItem&) const = default;
};

struct PromptContext {
    std::string prompt_id;
    bool use_selected_text = true;
    bool operator==(const PromptContext&) const = default;
};

// Strict readers of command arguments: an object by key or the positional array form. Failures
// are the JSON reader's texts ("missing field `id`", "invalid length 4, expected ...").
Result<PromptMenuItem> read_prompt_menu_item(const Json& value);
Result<std::vector<PromptMenuItem>> read_prompt_menu_items(const Json& value);
Result<PromptContext> read_prompt_context(const Json& value);

}  // namespace mq
