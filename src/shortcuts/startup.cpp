#include "shortcuts/startup.hpp"

#include "base/log.hpp"
#include "platform/accelerator.hpp"
#include "shortcuts/handlers.hpp"

namespace mq {

namespace {

// The registry is not shared yet, so its locks are free and cannot be poisoned.
void register_stored_global(const AppHandle& app, ShortcutRegistry& registry) {
    auto text = load_global_shortcut(app);
    if (!text) return;
    auto combo = parse_accelerator(*text);
    if (!combo) {
        print_failure("Failed to parse global shortcut '" + *text + "': " + combo.error());
        return;
    }
    auto registered = register_shortcut(app, combo.value(), handle_main_shortcut(app));
    if (!registered) {
        print_failure("Failed to register global shortcut: " + registered.error());
        return;
    }
    if (auto global = registry.global.lock()) (*global)->text = *text;
    print_progress("Registered global shortcut: " + *text);
}

void register_stored_prompts(const AppHandle& app, ShortcutRegistry& registry) {
    auto loaded = load_prompt_shortcuts(app);
    for (auto& [id, entry] : loaded) {
        auto combo = parse_accelerator(entry.shortcut);
        if (!combo) {
            print_failure("Failed to parse prompt shortcut '" + entry.shortcut + "' for '" + id + "': " + combo.error());
            continue;
        }
        auto registered = register_shortcut(app, combo.value(), handle_prompt_shortcut(app, id, entry.use_selected_text));
        if (!registered) {
            print_failure("Failed to register prompt shortcut for '" + id + "': " + registered.error());
            continue;
        }
        entry.registered = true;
        print_progress("Registered prompt shortcut: " + entry.shortcut + " for prompt: " + id);
    }
    if (auto map = registry.prompt_shortcuts.lock()) **map = std::move(loaded);
}

}  // namespace

std::shared_ptr<ShortcutRegistry> register_startup_shortcuts(const AppHandle& app) {
    auto registry = std::make_shared<ShortcutRegistry>();
    register_stored_global(app, *registry);
    register_stored_prompts(app, *registry);
    return registry;
}

}  // namespace mq
