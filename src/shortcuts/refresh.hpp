#pragma once
// Makes the registered shortcuts follow the stores again.
#include "framework/app.hpp"
#include "base/result.hpp"

namespace mq {

// Unregisters every recorded shortcut, then registers the universal shortcut and every prompt
// shortcut from the stores and records them (a prompt's entry also when it did not register).
// Fails only with "Shortcut state not initialized"; each shortcut's failure is printed.
Result<void> refresh_all_shortcuts(const AppHandle& app);

// The refresh, run as a detached task whenever window "main" gains the focus; prints its outcome.
void refresh_shortcuts_on_focus(const AppHandle& app);

}  // namespace mq
