#include "prompts/stored.hpp"

#include "base/log.hpp"
#include "framework/services/store.hpp"

namespace mq {

namespace {

std::optional<std::string> string_member(const Json& object, const char* key) {
    auto member = object.find(key);
    if (member == object.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

}  // namespace

std::vector<StoredPrompt> read_stored_prompts(const Json& prompts) {
    std::vector<StoredPrompt> stored;
    if (!prompts.is_array()) return stored;
    for (const auto& element : prompts) {
        if (!element.is_object()) continue;
        auto id = string_member(element, "id");
        if (!id) continue;
        auto flag = element.find("useSelectedText");
        const bool use_selected_text = flag == element.end() || !flag->is_boolean() || flag->get<bool>();
        stored.push_back(StoredPrompt{std::move(*id), string_member(element, "name"), string_member(element, "shortcut"),
                                      use_selected_text});
    }
    return stored;
}

std::vector<StoredPrompt> load_stored_prompts(const AppHandle& app) {
    auto* stores = app->service_as<StoreService>("store");
    if (stores == nullptr) {
        print_failure("Failed to load prompts store: the store service is not registered");
        return {};
    }
    auto store = stores->open(kPromptsStore);
    if (!store) {
        print_failure("Failed to load prompts store: " + store.error());
        return {};
    }
    auto prompts = store.value()->get("prompts");
    return prompts ? read_stored_prompts(*prompts) : std::vector<StoredPrompt>{};
}

std::vector<PromptMenuItem> prompt_menu_items(const std::vector<StoredPrompt>& stored) {
    std::vector<PromptMenuItem> items;
    for (const auto& prompt : stored) {
        if (prompt.name) items.push_back(PromptMenuItem{prompt.id, *prompt.name, prompt.use_selected_text});
    }
    return items;
}

std::vector<PromptMenuItem> load_prompts(const AppHandle& app) { return prompt_menu_items(load_stored_prompts(app)); }

}  // namespace mq
