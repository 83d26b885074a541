#pragma once
// Which prompts' stored shortcuts do not work, so that the page can mark their cards.
#include <chrono>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "base/result.hpp"

namespace mq {

// The identifiers, sorted, of the prompts in "prompts.json" whose shortcut is not registered
// for them: it does not parse, the service refused it, or what is registered is another
// combination. Prompts without a shortcut are not listed. Waits up to `wait` for a running refresh
// or command to end; past it the answer may be stale.
inline constexpr std::chrono::milliseconds kShortcutWorkWait{2000};
Result<std::vector<std::string>> unregistered_prompt_shortcuts_command(const AppHandle& app,
                                                                      std::chrono::milliseconds wait = kShortcutWorkWait);

}  // namespace mq
