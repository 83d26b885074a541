#include "shortcuts/from_store.hpp"

#include "base/log.hpp"
#include "platform/accelerator.hpp"
#include "shortcuts/handlers.hpp"

namespace mq {

std::optional<std::string> register_stored_global(const AppHandle& app, const RegistrationLines& lines) {
    auto text = load_global_shortcut(app);
    if (!text) return std::nullopt;
    auto combo = parse_accelerator(*text);
    if (!combo) {
        print_failure(lines.global_unparsed(*text, combo.error()));
        return std::nullopt;
    }
    if (auto registered = register_shortcut(app, combo.value(), handle_main_shortcut(app)); !registered) {
        print_failure("Failed to register global shortcut: " + registered.error());
        return std::nullopt;
    }
    if (lines.global_registered) print_progress(lines.global_registered(*text));
    return text;
}

PromptShortcutMap register_stored_prompts(const AppHandle& app, const RegistrationLines& lines) {
    auto loaded = load_prompt_shortcuts(app);
    for (auto& [id, entry] : loaded) {
        auto combo = parse_accelerator(entry.shortcut);
        if (!combo) {
            print_failure(lines.prompt_unparsed(id, entry.shortcut, combo.error()));
            continue;
        }
        auto registered = register_shortcut(app, combo.value(), handle_prompt_shortcut(app, id, entry.use_selected_text));
        if (!registered) {
            print_failure("Failed to register prompt shortcut for '" + id + "': " + registered.error());
            continue;
        }
        entry.registered = true;
        if (lines.prompt_registered) print_progress(lines.prompt_registered(id, entry.shortcut));
    }
    return loaded;
}

}  // namespace mq
