#include "app/setup.hpp"

#include "app/tray_menu.hpp"
#include "base/log.hpp"
#include "focus/previous_focus.hpp"
#include "framework/png_image.hpp"
#include "prompt_window/prompt_window.hpp"
#include "prompts/page.hpp"
#include "prompts/stored.hpp"
#include "shortcuts/startup.hpp"

namespace mq {

Result<void> setup_app(const AppHandle& app) {
    app->manage(std::make_shared<PreviousFocus>());
    app->manage(register_startup_shortcuts(app));

    auto prompts = load_prompts(app);
    app->manage(std::make_shared<TrayPrompts>(prompts));

    const Platform& platform = app->platform();
    auto menu = build_tray_menu(prompts);
    auto tray_png = platform.desktop->resolve_resource("icons/tray.png");
    if (!tray_png) return Error{tray_png.error()};
    auto image = read_png_rgba(tray_png.value());
    if (!image) return Error{image.error()};
    std::weak_ptr<App> weak = app;
    auto icon = platform.tray->create_icon(
        kTrayIconId, image.value(), menu,
        [weak](const std::string& entry) {
            if (auto strong = weak.lock()) handle_tray_menu_event(strong, entry);
        },
        [weak](const TrayIconEvent& event) {
            if (auto strong = weak.lock()) handle_notification_icon_event(strong, event);
        });
    if (!icon) return icon;
    if (auto watched = watch_notification_area(app); !watched) return watched;

    auto window = create_prompt_window(app, kPromptPage);
    if (!window) {
        print_failure("Failed to create prompt window: " + window.error());
        return Error{window.error()};
    }
    print_progress("Prompt window created successfully (hidden)");
    return {};
}

}  // namespace mq
