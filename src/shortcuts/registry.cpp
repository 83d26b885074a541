#include "shortcuts/registry.hpp"

#include "base/log.hpp"
#include "framework/services/store.hpp"
#include "prompts/stored.hpp"
#include "text/text.hpp"

namespace mq {

namespace {

constexpr const char* kGlobalShortcutFile = "global-shortcut.json";

Result<std::shared_ptr<JsonStore>> open_store(const AppHandle& app, const char* file) {
    auto* stores = app->service_as<StoreService>("store");
    if (stores == nullptr) return fail("the store service is not registered");
    return stores->open(file);
}

}  // namespace

bool is_blank(std::string_view text) { return text::trim_unicode_whitespace(text).empty(); }

std::optional<std::string> load_global_shortcut(const AppHandle& app) {
    auto store = open_store(app, kGlobalShortcutFile);
    if (!store) {
        print_failure("Failed to load global shortcut store: " + store.error());
        return std::nullopt;
    }
    auto value = store.value()->get("shortcut");
    if (!value || !value->is_string()) return std::nullopt;
    auto text = value->get<std::string>();
    if (is_blank(text)) return std::nullopt;
    return text;
}

PromptShortcutMap load_prompt_shortcuts(const AppHandle& app) {
    PromptShortcutMap shortcuts;
    for (auto& prompt : load_stored_prompts(app)) {
        if (!prompt.shortcut || is_blank(*prompt.shortcut)) continue;
        shortcuts.insert_or_assign(std::move(prompt.id),
                                   PromptShortcut{std::move(*prompt.shortcut), prompt.use_selected_text, false});
    }
    return shortcuts;
}

}  // namespace mq
