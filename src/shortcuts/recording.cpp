#include "shortcuts/recording.hpp"

#include "shortcuts/handlers.hpp"

namespace mq {

namespace {

constexpr const char* kRecordingWindow = "main";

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
    return {};
}

void resume_shortcuts_on_window_event(const AppHandle& app, const PageWindow& window, const WindowEvent& event) {
    if (window.label() != kRecordingWindow) return;
    const bool focus_lost = event.kind == WindowEvent::Kind::FocusChanged && !event.focused;
    if (focus_lost || event.kind == WindowEvent::Kind::CloseRequested || event.kind == WindowEvent::Kind::PageLoaded) {
        (void)resume_shortcuts_command(app);
    }
}

}  // namespace mq
