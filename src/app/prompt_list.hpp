#pragma once
// The native side's view of the prompt list: identifier, name and the capture flag.
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/json.hpp"
#include "base/result.hpp"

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

// The prompt list from the store "prompts.json", in stored order; malformed entries are
// skipped and a store that cannot be opened gives an empty list.
std::vector<PromptMenuItem> load_prompts(const AppHandle& app);
// The same rule over the value of the key "prompts".
std::vector<PromptMenuItem> prompt_menu_items_from_store(const Json& prompts);

}  // namespace mq
