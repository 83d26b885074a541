#pragma once
// The commands with which the configuration page keeps the registered shortcuts in step with
// what the user edits. Each answers nothing on success or one error text; each holds the
// registry's operations, and one half of it, for its whole run, also while the service works on
// the event loop.
#include <string>

#include "framework/app.hpp"
#include "base/result.hpp"

namespace mq {

inline constexpr const char* kShortcutStateMissing = "Shortcut state not initialized";
inline constexpr const char* kShortcutStateUnreadable = "Failed to access shortcut state";
inline constexpr const char* kPromptShortcutStateUnreadable = "Failed to access prompt shortcuts state";

// Replaces the universal shortcut; records `shortcut` unchanged. When the service refuses the
// new one, the earlier one is registered again.
Result<void> register_global_shortcut_command(const AppHandle& app, const std::string& shortcut);
Result<void> unregister_global_shortcut_command(const AppHandle& app);
// Replaces a prompt's shortcut; records the canonical form of `shortcut`. When the service
// refuses the new one, the prompt's earlier one is registered again.
Result<void> register_prompt_shortcut_command(const AppHandle& app, const std::string& prompt_id,
                                              const std::string& shortcut, bool use_selected_text);
// Forgets the prompt's entry, even when the service refuses to unregister it.
Result<void> unregister_prompt_shortcut_command(const AppHandle& app, const std::string& prompt_id);
Result<void> refresh_all_shortcuts_command(const AppHandle& app);

}  // namespace mq
