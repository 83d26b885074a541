#include "shortcuts/startup.hpp"

#include "shortcuts/from_store.hpp"

namespace mq {

namespace {

const RegistrationLines kStartupLines{
    [](const std::string& text, const std::string& error) {
        return "Failed to parse global shortcut '" + text + "': " + error;
    },
    [](const std::string& text) { return "Registered global shortcut: " + text; },
    [](const std::string& id, const std::string& text, const std::string& error) {
        return "Failed to parse prompt shortcut '" + text + "' for '" + id + "': " + error;
    },
    [](const std::string& id, const std::string& text) { return "Registered prompt shortcut: " + text + " for prompt: " + id; },
};

}  // namespace

std::shared_ptr<ShortcutRegistry> register_startup_shortcuts(const AppHandle& app) {
    auto registry = std::make_shared<ShortcutRegistry>();
    // The registry is not shared yet, so its locks are free and cannot be poisoned.
    if (auto global = register_stored_global(app, kStartupLines)) {
        if (auto recorded = registry->global.lock()) (*recorded)->text = std::move(global);
    }
    auto prompts = register_stored_prompts(app, kStartupLines);
    if (auto map = registry->prompt_shortcuts.lock()) (*map)->entries = std::move(prompts);
    return registry;
}

}  // namespace mq
