#include "shortcuts/status.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/accelerator.hpp"
#include "shortcuts/commands.hpp"
#include "shortcuts/registry.hpp"

namespace mq {

namespace {

bool holds(const PromptShortcut& recorded, const std::string& stored) {
    if (!recorded.registered) return false;
    auto a = parse_accelerator(recorded.shortcut);
    auto b = parse_accelerator(stored);
    return a && b && a.value() == b.value();
}

}  // namespace

Result<std::vector<std::string>> unregistered_prompt_shortcuts_command(const AppHandle& app, std::chrono::milliseconds wait) {
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return fail(kShortcutStateMissing);
    // A refresh clears the record before it registers again: an answer from that moment would
    // call every prompt's shortcut dead.
    std::unique_lock serial(registry->operations, wait);
    const PromptShortcutMap stored = load_prompt_shortcuts(app);
    auto map = registry->prompt_shortcuts.lock();
    if (!map) return fail(kPromptShortcutStateUnreadable);
    std::vector<std::string> ids;
    for (const auto& [id, entry] : stored) {
        auto recorded = (*map)->entries.find(id);
        if (recorded == (*map)->entries.end() || !holds(recorded->second, entry.shortcut)) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace mq
