#include "app/window_events.hpp"

#include "app/tray_menu.hpp"
#include "base/fatal.hpp"
#include "shortcuts/recording.hpp"
#include "shortcuts/refresh.hpp"

namespace mq {

void handle_second_instance(const AppHandle& app, std::vector<std::string> /*args*/, std::string /*cwd*/) {
    auto main = app->window("main");
    if (!main) fatal("no main window");
    // Without a notification area the icon cannot bring a hidden window back; a second start must.
    const auto& tray = app->platform().tray;
    if (tray && tray->has_icon(kTrayIconId) && !tray->is_embedded(kTrayIconId)) return show_main_window(app);
    (void)main->set_focus();
}

void handle_window_event(const AppHandle& app, PageWindow& window, WindowEvent& event) {
    const std::string& label = window.label();
    resume_shortcuts_on_window_event(app, window, event);
    if (event.kind == WindowEvent::Kind::CloseRequested && (label == "main" || label == "prompt")) {
        if (auto hidden = window.hide(); !hidden) fatal("failed to hide window " + label + ": " + hidden.error());
        // Hidden, not closed: the page and its state stay (a running update and its restart, the
        // view and dialog the user left, the prompt page ready for the next shortcut).
        if (event.refuse_close) event.refuse_close();
        return;
    }
    if (event.kind == WindowEvent::Kind::FocusChanged && event.focused && label == "main") {
        AppHandle handle = app;
        app->spawn([handle] { refresh_shortcuts_on_focus(handle); });
    }
}

}  // namespace mq
