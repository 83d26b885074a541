#include "shortcuts/handlers.hpp"

#include <memory>
#include <utility>

#include "prompt_window/opener.hpp"

namespace mq {

namespace {

// Handlers live inside the hotkey service, which the application object owns; they hold the
// application weakly so that they do not keep it alive.
void start_opening(const std::weak_ptr<App>& weak, std::optional<PromptContext> context) {
    AppHandle app = weak.lock();
    if (!app) return;
    app->spawn([app, context = std::move(context)] { open_prompt_task(app, context); });
}

}  // namespace

Result<GlobalHotkeys*> hotkeys_of(const AppHandle& app) {
    GlobalHotkeys* hotkeys = app->platform().hotkeys.get();
    if (hotkeys == nullptr) return fail("the global-shortcut service is not available");
    return hotkeys;
}

ShortcutHandler handle_main_shortcut(const AppHandle& app) {
    return [weak = std::weak_ptr<App>(app)](ShortcutTrigger trigger) {
        if (trigger == ShortcutTrigger::Pressed) return;
        start_opening(weak, std::nullopt);
    };
}

ShortcutHandler handle_prompt_shortcut(const AppHandle& app, std::string prompt_id, bool use_selected_text) {
    return [weak = std::weak_ptr<App>(app), prompt_id = std::move(prompt_id), use_selected_text](ShortcutTrigger trigger) {
        if (trigger == ShortcutTrigger::Pressed) return;
        start_opening(weak, PromptContext{prompt_id, use_selected_text});
    };
}

void open_prompt_task(const AppHandle& app, std::optional<PromptContext> context) {
    (void)capture_and_open_prompt(app, std::move(context));
}

Result<void> register_shortcut(const AppHandle& app, const KeyCombo& combo, ShortcutHandler handler) {
    auto hotkeys = hotkeys_of(app);
    if (!hotkeys) return Error{hotkeys.error()};
    auto shared = std::make_shared<ShortcutHandler>(std::move(handler));
    return hotkeys.value()->register_hotkey(
        combo, [shared] { (*shared)(ShortcutTrigger::Pressed); }, [shared] { (*shared)(ShortcutTrigger::Released); });
}

Result<void> unregister_shortcut(const AppHandle& app, const KeyCombo& combo) {
    auto hotkeys = hotkeys_of(app);
    if (!hotkeys) return Error{hotkeys.error()};
    return hotkeys.value()->unregister_hotkey(combo);
}

}  // namespace mq
