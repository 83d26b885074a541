#include "shortcuts/status.hpp"

#include <algorithm>
#include <chrono>

#include "platform/accelerator.hpp"
#include "shortcuts/commands.hpp"
#include "shortcuts/registry.hpp"

namespace mq {

namespace {

// Past this a refresh that is still running is not waited for; the answer may then be stale.
constexpr std::chrono::seconds kRefreshWait{2};

bool holds(const PromptShortcut& recorded, const std::string& stored) {
    if (!recorded.registered) return false;
    auto a = parse_accelerator(recorded.shortcut);
    auto b = parse_accelerator(stored);
    return a && b && a.value() == b.value();
}

}  // namespace

Result<std::vector<std::string>> unregistered_prompt_shortcuts_command(const AppHandle& app) {
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return fail(kShortcutStateMissing);
    Result<std::vector<std::string>> answer = fail(kPromptShortcutStateUnreadable);
    registry->refreshes.when_idle(kRefreshWait, [&] {
        const PromptShortcutMap stored = load_prompt_shortcuts(app);
        auto map = registry->prompt_shortcuts.lock();
        if (!map) return;
        std::vector<std::string> ids;
        for (const auto& [id, entry] : stored) {
            auto recorded = (*map)->entries.find(id);
            if (recorded == (*map)->entries.end() || !holds(recorded->second, entry.shortcut)) ids.push_back(id);
        }
        std::sort(ids.begin(), ids.end());
        answer = std::move(ids);
    });
    return answer;
}

}  // namespace mq
