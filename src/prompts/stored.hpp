#pragma once
// The prompt list as the pages keep it in the store "prompts.json", key "prompts", read the one
// way the native side reads it. The pages own the format and the file can hold anything, so the
// reading never fails: what cannot be used is skipped, silently.
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/json.hpp"
#include "prompts/records.hpp"

namespace mq {

inline constexpr const char* kPromptsStore = "prompts.json";

// One stored element that is a JSON object with a string "id". `name` and `shortcut` are there
// only when they are JSON strings, copied exactly; the flag is "useSelectedText" when that is a
// JSON boolean and true otherwise. No other member is read.
struct StoredPrompt {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> shortcut;
    bool use_selected_text = true;
    bool operator==(const StoredPrompt&) const = default;
};

// The usable elements of the value of "prompts", in stored order, a repeated identifier
// included (each use decides what a repeat means); anything but an array gives none.
std::vector<StoredPrompt> read_stored_prompts(const Json& prompts);
// The same from the shared store; a store that cannot be opened is printed and gives none.
std::vector<StoredPrompt> load_stored_prompts(const AppHandle& app);

// The menu's prompt list: every stored prompt that has a name, in stored order, repeats kept.
std::vector<PromptMenuItem> prompt_menu_items(const std::vector<StoredPrompt>& stored);
// The menu's prompt list from the shared store.
std::vector<PromptMenuItem> load_prompts(const AppHandle& app);

}  // namespace mq
