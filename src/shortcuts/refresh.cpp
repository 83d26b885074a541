#include "shortcuts/refresh.hpp"

#include <mutex>
#include <string>

#include "base/log.hpp"
#include "platform/accelerator.hpp"
#include "shortcuts/commands.hpp"
#include "shortcuts/from_store.hpp"
#include "shortcuts/handlers.hpp"
#include "shortcuts/registry.hpp"

namespace mq {

namespace {

// A refresh runs at every focus of the main window: it prints failures only.
const RegistrationLines kRefreshLines{
    [](const std::string&, const std::string& error) { return "Failed to parse global shortcut: " + error; },
    nullptr,
    [](const std::string& id, const std::string&, const std::string& error) {
        return "Failed to parse prompt shortcut for '" + id + "': " + error;
    },
    nullptr,
};

void unregister_recorded(const AppHandle& app, const std::string& text) {
    if (auto combo = parse_accelerator(text)) (void)unregister_shortcut(app, combo.value());
}

// A poisoned half is left alone.
void clear_global(const AppHandle& app, ShortcutRegistry& registry) {
    auto global = registry.global.lock();
    if (!global) return;
    if (auto& recorded = (*global)->text) unregister_recorded(app, *recorded);
    (*global)->text = std::nullopt;
}

void clear_prompts(const AppHandle& app, ShortcutRegistry& registry) {
    auto map = registry.prompt_shortcuts.lock();
    if (!map) return;
    for (const auto& [id, entry] : (*map)->entries) {
        if (entry.registered) unregister_recorded(app, entry.shortcut);
    }
    (*map)->entries.clear();
}

}  // namespace

Result<void> refresh_all_shortcuts(const AppHandle& app) {
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return fail(kShortcutStateMissing);
    std::lock_guard serial(registry->operations);
    clear_global(app, *registry);
    clear_prompts(app, *registry);
    // A poisoned half is not recorded; the stores are registered all the same.
    if (auto reloaded = register_stored_global(app, kRefreshLines)) {
        if (auto global = registry->global.lock()) (*global)->text = std::move(reloaded);
    }
    auto reloaded = register_stored_prompts(app, kRefreshLines);
    if (auto map = registry->prompt_shortcuts.lock()) (*map)->entries = std::move(reloaded);
    return {};
}

void refresh_shortcuts_on_focus(const AppHandle& app) {
    if (auto refreshed = refresh_all_shortcuts(app); !refreshed) {
        print_failure("Failed to refresh shortcuts on focus: " + refreshed.error());
        return;
    }
    print_progress("Refreshed all shortcuts on app focus");
}

}  // namespace mq
