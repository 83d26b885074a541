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

// Each gives the half's command count seen at the clearing; none when the half is poisoned.
std::optional<std::uint64_t> clear_global(const AppHandle& app, ShortcutRegistry& registry) {
    auto global = registry.global.lock();
    if (!global) return std::nullopt;
    if (auto& recorded = (*global)->text) unregister_recorded(app, *recorded);
    (*global)->text = std::nullopt;
    return (*global)->commands.count;
}

std::optional<std::uint64_t> clear_prompts(const AppHandle& app, ShortcutRegistry& registry) {
    auto map = registry.prompt_shortcuts.lock();
    if (!map) return std::nullopt;
    for (const auto& [id, entry] : (*map)->entries) {
        if (entry.registered) unregister_recorded(app, entry.shortcut);
    }
    (*map)->entries.clear();
    // With no older refresh under way, no one asks about changes made before this clearing.
    if (registry.refreshes.alone()) (*map)->changed_by_command.clear();
    return (*map)->commands.count;
}

void reload_global(const AppHandle& app, ShortcutRegistry& registry, std::optional<std::uint64_t> commands_at_clearing) {
    auto reloaded = register_stored_global(app, kRefreshLines);
    if (!reloaded) return;
    auto global = registry.global.lock();
    if (!global) return;
    if ((*global)->commands.count != commands_at_clearing) {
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

void record_prompts(const AppHandle& app, ShortcutRegistry& registry, PromptShortcutMap reloaded,
                    std::uint64_t commands_at_clearing) {
    auto map = registry.prompt_shortcuts.lock();
    if (!map) return;
    auto changed_by_command = [&](const std::string& id) {
        auto change = (*map)->changed_by_command.find(id);
        return change != (*map)->changed_by_command.end() && change->second > commands_at_clearing;
    };
    // A prompt the user set, created or cleared since the clearing keeps what the command left:
    // the store read here may not hold that setting yet, so what was registered from it goes.
    for (auto read = reloaded.begin(); read != reloaded.end();) {
        if (!changed_by_command(read->first)) {
            ++read;
            continue;
        }
        if (read->second.registered) unregister_recorded(app, read->second.shortcut);
        read = reloaded.erase(read);
    }
    // Other entries registered since the clearing come from an overlapping refresh. One that kept
    // a prompt's reloaded shortcut from registering stays in the record; any other gives way.
    for (auto& [id, current] : (*map)->entries) {
        if (!current.registered) continue;
        auto read = reloaded.find(id);
        if (changed_by_command(id) || (read != reloaded.end() && !read->second.registered)) {
            reloaded.insert_or_assign(id, current);
        } else {
            unregister_recorded(app, current.shortcut);
        }
    }
    (*map)->entries = std::move(reloaded);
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
    // A poisoned half is neither cleared nor recorded; the stores are registered all the same.
    const auto global_commands = clear_global(app, *registry);
    const auto prompt_commands = clear_prompts(app, *registry);
    reload_global(app, *registry, global_commands);
    auto reloaded = register_stored_prompts(app, kRefreshLines);
    if (prompt_commands) record_prompts(app, *registry, std::move(reloaded), *prompt_commands);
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
