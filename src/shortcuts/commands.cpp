#include "shortcuts/commands.hpp"

#include <mutex>
#include <optional>

#include "base/log.hpp"
#include "platform/accelerator.hpp"
#include "shortcuts/handlers.hpp"
#include "shortcuts/refresh.hpp"
#include "shortcuts/registry.hpp"

namespace mq {

Result<void> register_global_shortcut_command(const AppHandle& app, const std::string& shortcut) {
    auto combo = parse_accelerator(shortcut);
    if (!combo) return Error{combo.error()};
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return fail(kShortcutStateMissing);
    std::lock_guard serial(registry->operations);
    auto global = registry->global.lock();
    if (!global) return fail(kShortcutStateUnreadable);

    std::optional<KeyCombo> released;
    if (auto& recorded = (*global)->text) {
        if (auto old = parse_accelerator(*recorded); old && unregister_shortcut(app, old.value())) released = old.value();
    }
    auto registered = register_shortcut(app, combo.value(), handle_main_shortcut(app));
    if (registered) {
        (*global)->text = shortcut;
        return {};
    }
    // Refused: put the working shortcut back, so the record still names a live registration.
    if (released) {
        if (auto restored = register_shortcut(app, *released, handle_main_shortcut(app)); !restored) {
            print_failure("Failed to restore the earlier global shortcut: " + restored.error());
            (*global)->text = std::nullopt;
        }
    }
    return registered;
}

Result<void> unregister_global_shortcut_command(const AppHandle& app) {
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return fail(kShortcutStateMissing);
    std::lock_guard serial(registry->operations);
    auto global = registry->global.lock();
    if (!global) return fail(kShortcutStateUnreadable);
    if (auto& recorded = (*global)->text) {
        if (auto combo = parse_accelerator(*recorded)) {
            if (auto unregistered = unregister_shortcut(app, combo.value()); !unregistered) return unregistered;
        }
    }
    (*global)->text = std::nullopt;
    return {};
}

Result<void> register_prompt_shortcut_command(const AppHandle& app, const std::string& prompt_id,
                                              const std::string& shortcut, bool use_selected_text) {
    auto combo = parse_accelerator(shortcut);
    if (!combo) return Error{combo.error()};
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return fail(kShortcutStateMissing);
    std::lock_guard serial(registry->operations);
    auto map = registry->prompt_shortcuts.lock();
    if (!map) return fail(kPromptShortcutStateUnreadable);

    auto& entries = (*map)->entries;
    std::optional<KeyCombo> released;
    auto earlier = entries.find(prompt_id);
    // Only a combination this prompt really holds is given up: an entry whose registration failed
    // names a combination that may belong to another prompt or to the universal shortcut.
    if (earlier != entries.end() && earlier->second.registered) {
        if (auto old = parse_accelerator(earlier->second.shortcut)) {
            print_progress("Unregistering old shortcut: " + earlier->second.shortcut);
            if (auto unregistered = unregister_shortcut(app, old.value()); unregistered) {
                released = old.value();
            } else {
                print_failure("Failed to unregister old shortcut: " + unregistered.error());
            }
            earlier->second.registered = false;
        }
    }

    auto registered = register_shortcut(app, combo.value(), handle_prompt_shortcut(app, prompt_id, use_selected_text));
    if (registered) {
        entries.insert_or_assign(prompt_id, PromptShortcut{format_accelerator(combo.value()), use_selected_text, true});
        return {};
    }
    // Refused: put the prompt's working shortcut back, with the flag its handler had.
    if (released) {
        auto restored = register_shortcut(app, *released,
                                          handle_prompt_shortcut(app, prompt_id, earlier->second.use_selected_text));
        if (restored) {
            earlier->second.registered = true;
        } else {
            print_failure("Failed to restore the earlier shortcut of '" + prompt_id + "': " + restored.error());
        }
    }
    return registered;
}

Result<void> unregister_prompt_shortcut_command(const AppHandle& app, const std::string& prompt_id) {
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return fail(kShortcutStateMissing);
    std::lock_guard serial(registry->operations);
    auto map = registry->prompt_shortcuts.lock();
    if (!map) return fail(kPromptShortcutStateUnreadable);
    auto removed = (*map)->entries.extract(prompt_id);
    if (removed.empty() || !removed.mapped().registered) return {};
    if (auto combo = parse_accelerator(removed.mapped().shortcut)) return unregister_shortcut(app, combo.value());
    return {};
}

Result<void> refresh_all_shortcuts_command(const AppHandle& app) { return refresh_all_shortcuts(app); }

}  // namespace mq
