#pragma once
// The notification-area icon's menu: the configuration window, one entry per prompt, quit.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "platform/tray.hpp"
#include "prompts/records.hpp"

namespace mq {

inline constexpr const char* kTrayIconId = "main";

// The prompt list behind the menu's prompt entries, as the pages sent it last.
class TrayPrompts {
public:
    explicit TrayPrompts(std::vector<PromptMenuItem> prompts) : prompts_(std::move(prompts)) {}
    void replace(std::vector<PromptMenuItem> prompts) {
        std::lock_guard lock(mutex_);
        prompts_ = std::move(prompts);
    }
    // The capture flag of the first prompt with `id`; true when there is none.
    bool use_selected_text(const std::string& id) const;

private:
    mutable std::mutex mutex_;
    std::vector<PromptMenuItem> prompts_;
};

std::vector<MenuEntry> build_tray_menu(const std::vector<PromptMenuItem>& prompts);
void handle_tray_menu_event(const AppHandle& app, const std::string& entry_id);
// A press of the left or the right button opens the menu; the release of the left one closes it
// and shows "main".
void handle_notification_icon_event(const AppHandle& app, const TrayIconEvent& event);
// Shows, focuses and unminimises window "main"; failures are ignored.
void show_main_window(const AppHandle& app);
// Whether a notification area shows the icon. Without one, the configuration window is the only
// way to the program, so it says so and offers Quit.
bool notification_area_shows_icon(const AppHandle& app);
// Tells window "main" ("notification-area-changed", {"shown": bool}) each time a notification
// area takes the icon or lets it go.
Result<void> watch_notification_area(const AppHandle& app);
// The command: replaces TrayPrompts, then rebuilds the icon's menu when the icon exists.
Result<void> update_tray_prompts(const AppHandle& app, std::vector<PromptMenuItem> prompts);

}  // namespace mq
