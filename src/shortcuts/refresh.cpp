#include "shortcuts/refresh.hpp"

#include <cstdint>
#include <optional>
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

// Gives the command count seen at the clearing; none when the half is poisoned.
std::optional<std::uint64_t> clear_global(const AppHandle& app, ShortcutRegistry& registry) {
    auto global = registry.global.lock();
    if (!global) return std::nullopt;
    if (auto& recorded = (*global)->text) unregister_recorded(app, *recorded);
    (*global)->text = std::nullopt;
    return (*global)->command_changes;
}

void clear_prompts(const AppHandle& app, ShortcutRegistry& registry) {
    auto map = registry.prompt_shortcuts.lock();
    if (!map) return;
    for (const auto& [id, entry] : **map) {
        if (entry.registered) unregister_recorded(app, entry.shortcut);
    }
    (*map)->clear();
}

void reload_global(const AppHandle& app, ShortcutRegistry& registry, std::optional<std::uint64_t> commands_at_clearing) {
    auto reloaded = register_stored_global(app, kRefreshLines);
    if (!reloaded) return;
    auto global = registry.global.lock();
    if (!global) return;
    if ((*global)->command_changes != commands_at_clearing) {
        // The user set or cleared the shortcut since the clearing; the store may still hold the
        // text that setting replaces, so the command's record stands and this registration goes.
        (void)unregister_shortcut(app, reloaded->combo);
        return;
    }
    // An overlapping refresh recorded what it read; the record holds one, so the other goes
    // rather than staying registered with nobody knowing of it.
    if (auto& recorded = (*global)->text) {
        if (auto other = parse_accelerator(*recorded); other && other.value() != reloaded->combo) {
            (void)unregister_shortcut(app, other.value());
        }
    }
    (*global)->text = std::move(reloaded->text);
}

void record_prompts(const AppHandle& app, ShortcutRegistry& registry, PromptShortcutMap reloaded) {
    auto map = registry.prompt_shortcuts.lock();
    if (!map) return;
    // Entries registered since the clearing, by a command or an overlapping refresh, hold live
    // registrations. One that kept a prompt's reloaded shortcut from registering stays in the
    // record; any other gives way to the reloaded map.
    for (auto& [id, current] : **map) {
        if (!current.registered) continue;
        auto reloaded_entry = reloaded.find(id);
        if (reloaded_entry != reloaded.end() && !reloaded_entry->second.registered) {
            reloaded_entry->second = current;
        } else {
            unregister_recorded(app, current.shortcut);
        }
    }
    **map = std::move(reloaded);
}

}  // namespace

Result<void> refresh_all_shortcuts(const AppHandle& app) {
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return fail(kShortcutStateMissing);
    registry->refreshes.begin();
    struct Ended {
        RefreshActivity& refreshes;
        ~Ended() { refreshes.end(); }
    } ended{registry->refreshes};
    const auto commands_at_clearing = clear_global(app, *registry);
    clear_prompts(app, *registry);
    reload_global(app, *registry, commands_at_clearing);
    record_prompts(app, *registry, register_stored_prompts(app, kRefreshLines));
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
