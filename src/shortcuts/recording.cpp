#include "shortcuts/recording.hpp"

#include <mutex>
#include <string>

#include "platform/accelerator.hpp"
#include "shortcuts/handlers.hpp"
#include "shortcuts/registry.hpp"

namespace mq {

namespace {

constexpr const char* kRecordingWindow = "main";

// Another program may have taken a combination while ours were let go; the service then gave it
// up, and the record must not count it as live, or the card says it works and clearing it fails.
void forget_shortcuts_taken_meanwhile(const AppHandle& app, GlobalHotkeys& hotkeys) {
    auto registry = app->state<ShortcutRegistry>();
    if (!registry) return;
    std::lock_guard serial(registry->operations);
    auto held = [&](const std::string& text) {
        auto combo = parse_accelerator(text);
        return combo && hotkeys.is_registered(combo.value());
    };
    if (auto global = registry->global.lock(); global && (*global)->text && !held(*(*global)->text)) {
        (*global)->text = std::nullopt;
    }
    if (auto map = registry->prompt_shortcuts.lock()) {
        for (auto& [id, entry] : (*map)->entries) {
            if (entry.registered && !held(entry.shortcut)) entry.registered = false;
        }
    }
}

}  // namespace

Result<void> pause_shortcuts_command(const AppHandle& app) {
    auto hotkeys = hotkeys_of(app);
    if (!hotkeys) return Error{hotkeys.error()};
    // The focus is read where its changes arrive, so a focus lost while this command was on its
    // way is seen here and the pause does not begin.
    app->platform().loop->run_sync([&] {
        auto window = app->window(kRecordingWindow);
        if (window && window->is_focused()) hotkeys.value()->set_paused(true);
    });
    return {};
}

Result<void> resume_shortcuts_command(const AppHandle& app) {
    auto hotkeys = hotkeys_of(app);
    if (!hotkeys) return Error{hotkeys.error()};
    hotkeys.value()->set_paused(false);
    forget_shortcuts_taken_meanwhile(app, *hotkeys.value());
    return {};
}

void resume_shortcuts_on_window_event(const AppHandle& app, const PageWindow& window, const WindowEvent& event) {
    if (window.label() != kRecordingWindow) return;
    const bool focus_lost = event.kind == WindowEvent::Kind::FocusChanged && !event.focused;
    if (!focus_lost && event.kind != WindowEvent::Kind::CloseRequested && event.kind != WindowEvent::Kind::PageLoaded) return;
    auto hotkeys = hotkeys_of(app);
    if (!hotkeys) return;
    hotkeys.value()->set_paused(false);
    // This is the event-loop thread, which the registry's holders may be waiting for.
    app->spawn([handle = app] {
        if (auto hotkeys = hotkeys_of(handle)) forget_shortcuts_taken_meanwhile(handle, *hotkeys.value());
    });
}

}  // namespace mq
