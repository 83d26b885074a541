#pragma once
// Tray, desktop, launch-at-login and single-instance doubles that record what they were asked.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/main_loop.hpp"
#include "platform/autostart.hpp"
#include "platform/desktop.hpp"
#include "platform/single_instance.hpp"
#include "platform/tray.hpp"
#include "platform/tray_clicks.hpp"

namespace mq::fake {

// Delivers the pointer and menu callbacks on the event-loop thread, as a tray host does; the
// scripted user waits until each has run.
class FakeTray final : public TrayService {
public:
    explicit FakeTray(std::shared_ptr<MainLoop> loop) : loop_(std::move(loop)) {}

    Result<void> create_icon(const std::string& id, const RgbaImage& image, const std::vector<MenuEntry>& menu,
                             std::function<void(const std::string& entry_id)> on_menu,
                             std::function<void(const TrayIconEvent&)> on_icon) override;
    bool has_icon(const std::string& id) const override;
    bool is_embedded(const std::string& id) const override;
    Result<void> watch_embedded(const std::string& id, std::function<void(bool embedded)> changed) override;
    // Scripting: whether a notification area shows the icons (it does unless told otherwise); a
    // change reaches the watchers on the event loop.
    void set_embedded(bool embedded);
    Result<void> set_menu(const std::string& id, const std::vector<MenuEntry>& menu) override;
    Result<void> open_menu(const std::string& id) override;
    Result<void> close_menu(const std::string& id) override;

    std::vector<MenuEntry> menu(const std::string& id) const;
    void fail_next(std::string error);

    // Plays the user's pointer on the icon as a tray host delivers it. A menu opened (open_menu)
    // from the press callback holds the pointer, so the release goes to the menu. `over_icon`
    // false: the pointer left the icon (for the menu) before the release.
    void press(const std::string& icon_id, TrayIconEvent::Button button);
    void release(const std::string& icon_id, TrayIconEvent::Button button, bool over_icon = true);
    void click(const std::string& icon_id, TrayIconEvent::Button button);
    bool menu_open(const std::string& icon_id) const;
    // Escape, or a click beside the menu: it closes without a choice.
    void dismiss_menu(const std::string& icon_id);
    // Chooses an entry of the open menu as a user can: only an enabled item of the menu shown.
    // Answers whether it was chosen; the menu closes.
    bool choose(const std::string& icon_id, const std::string& entry_id);

private:
    struct Icon {
        std::string id;
        RgbaImage image;
        std::vector<MenuEntry> menu;
        std::function<void(const std::string&)> on_menu;
        std::function<void(const TrayIconEvent&)> on_icon;
        std::function<void(bool)> on_embedded;
        bool menu_open = false;
        TrayClicks clicks;
    };
    Icon* find(const std::string& id);
    const Icon* find(const std::string& id) const;
    std::shared_ptr<MainLoop> loop_;
    mutable std::mutex mutex_;
    std::vector<Icon> icons_;
    std::string next_failure_;
    bool embedded_ = true;
};

// The program is <root>/bin/marrowquill (the file need not exist); a restart records what it started.
class FakeDesktop final : public Desktop {
public:
    explicit FakeDesktop(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path data_dir(const std::string& identifier) const override { return root_ / "data" / identifier; }
    // Resources are under <root>/resources.
    Result<std::filesystem::path> resolve_resource(const std::filesystem::path& relative) const override;
    Result<void> open_url(const std::string& url) override;
    Result<std::filesystem::path> program_path() const override { return root_ / "bin" / "marrowquill"; }
    Result<void> spawn_self() override;
    SystemInfo system_info() const override { return SystemInfo{"x86_64", "6.1.0-scripted"}; }

    std::vector<std::string> opened() const;
    // The programs the restarts started, in order.
    std::vector<std::filesystem::path> spawned() const;

private:
    std::filesystem::path root_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::filesystem::path> spawned_;
};

// Launch at login of the desktop's program_path(), which it takes when enabled.
class FakeAutostart final : public LaunchAtLogin {
public:
    explicit FakeAutostart(std::shared_ptr<const Desktop> desktop) : desktop_(std::move(desktop)) {}
    Result<bool> is_enabled() override;
    Result<void> enable() override;
    Result<void> disable() override;

    // What starts at login; empty while disabled.
    std::filesystem::path program() const;

private:
    std::shared_ptr<const Desktop> desktop_;
    mutable std::mutex mutex_;
    std::filesystem::path program_;
};

class FakeSingleInstance final : public SingleInstance {
public:
    Result<bool> acquire(const std::string& app_id, SecondStart on_second_start) override;
    void release() override;
    // Plays a second start of the program.
    void second_start(std::vector<std::string> args, std::string cwd);
    bool released() const;

private:
    mutable std::mutex mutex_;
    SecondStart on_second_start_;
    bool released_ = false;
};

}  // namespace mq::fake
