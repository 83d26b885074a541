#pragma once
// What a registered shortcut does: on its release, start an opening of the prompt window.
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "platform/hotkeys.hpp"
#include "prompts/records.hpp"

namespace mq {

enum class ShortcutTrigger { Pressed, Released };

using ShortcutHandler = std::function<void(ShortcutTrigger)>;

// A new handler for the universal shortcut: opens the prompt window with no prompt chosen.
ShortcutHandler handle_main_shortcut(const AppHandle& app);
// A new handler for one prompt's shortcut; the identifier and flag are fixed here, so a later
// change of the stored prompt takes effect only when the shortcut is registered again.
ShortcutHandler handle_prompt_shortcut(const AppHandle& app, std::string prompt_id, bool use_selected_text);

// One whole opening; its outcome, success or error, is dropped. Run it as a detached task.
void open_prompt_task(const AppHandle& app, std::optional<PromptContext> context);

// The global-shortcut service, and its register and unregister, done on the event-loop thread while
// the caller waits. `handler` is called for the press and for the following release.
Result<GlobalHotkeys*> hotkeys_of(const AppHandle& app);
Result<void> register_shortcut(const AppHandle& app, const KeyCombo& combo, ShortcutHandler handler);
Result<void> unregister_shortcut(const AppHandle& app, const KeyCombo& combo);

}  // namespace mq
