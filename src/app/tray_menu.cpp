#include "app/tray_menu.hpp"

#include "shortcuts/handlers.hpp"

namespace mq {

namespace {
constexpr std::string_view kPromptEntryPrefix = "prompt_";
}

bool TrayPrompts::use_selected_text(const std::string& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& prompt : prompts_) {
        if (prompt.id == id) return prompt.use_selected_text;
    }
    return true;
}

std::vector<MenuEntry> build_tray_menu(const std::vector<PromptMenuItem>& prompts) {
    MenuEntry submenu{MenuEntry::Kind::Submenu, "", "Prompts", true, {}};
    for (const auto& prompt : prompts) {
        submenu.children.push_back(MenuEntry{MenuEntry::Kind::Item, std::string(kPromptEntryPrefix) + prompt.id, prompt.name, true, {}});
    }
    if (prompts.empty()) {
        submenu.children.push_back(MenuEntry{MenuEntry::Kind::Item, "no_prompts", "No prompts configured", false, {}});
    }
    return {
        MenuEntry{MenuEntry::Kind::Item, "show", "Show Configuration", true, {}},
        MenuEntry{MenuEntry::Kind::Separator, "", "", true, {}},
        std::move(submenu),
        MenuEntry{MenuEntry::Kind::Item, "quit", "Quit", true, {}},
    };
}

void show_main_window(const AppHandle& app) {
    auto main = app->window("main");
    if (!main) return;
    (void)main->show();
    (void)main->set_focus();
    (void)main->unminimize();
}

void handle_notification_icon_event(const AppHandle& app, const TrayIconEvent& event) {
    using Button = TrayIconEvent::Button;
    if (event.pressed) {
        // Opening fails only for an icon that is not there, and the event came from this one.
        if (event.button == Button::Left || event.button == Button::Right) (void)app->platform().tray->open_menu(kTrayIconId);
        return;
    }
    if (event.button != Button::Left) return;
    // The press opened the menu, and a quick click leaves it open: its hold on the pointer would
    // take the user's first click in the window that the release shows.
    (void)app->platform().tray->close_menu(kTrayIconId);
    show_main_window(app);
}

void handle_tray_menu_event(const AppHandle& app, const std::string& entry_id) {
    if (entry_id == "show") return show_main_window(app);
    if (entry_id == "quit") return app->exit(0);
    if (!entry_id.starts_with(kPromptEntryPrefix)) return;
    PromptContext context{entry_id.substr(kPromptEntryPrefix.size()), true};
    if (auto prompts = app->state<TrayPrompts>()) context.use_selected_text = prompts->use_selected_text(context.prompt_id);
    AppHandle handle = app;
    app->spawn([handle, context] { open_prompt_task(handle, context); });
}

bool notification_area_shows_icon(const AppHandle& app) {
    const auto& tray = *app->platform().tray;
    return app->loop().run_sync([&] { return tray.has_icon(kTrayIconId) && tray.is_embedded(kTrayIconId); });
}

Result<void> watch_notification_area(const AppHandle& app) {
    std::weak_ptr<App> weak = app;
    return app->platform().tray->watch_embedded(kTrayIconId, [weak](bool embedded) {
        OrderedJson payload;
        payload["shown"] = embedded;
        if (auto strong = weak.lock()) strong->emit_to("main", "notification-area-changed", payload);
    });
}

Result<void> update_tray_prompts(const AppHandle& app, std::vector<PromptMenuItem> prompts) {
    if (auto state = app->state<TrayPrompts>()) {
        state->replace(prompts);
    } else {
        app->manage(std::make_shared<TrayPrompts>(prompts));
    }
    auto& tray = *app->platform().tray;
    return app->loop().run_sync([&]() -> Result<void> {
        if (!tray.has_icon(kTrayIconId)) return {};
        return tray.set_menu(kTrayIconId, build_tray_menu(prompts));
    });
}

}  // namespace mq
