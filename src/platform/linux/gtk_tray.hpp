#pragma once
// The notification-area icon as an XEmbed status icon: it reports button press and release,
// which the menu behaviour needs, and docks in XEmbed trays.
#include <map>
#include <memory>

#include "platform/tray.hpp"

namespace mq::linux_backend {

class GtkTray final : public TrayService {
public:
    GtkTray();
    ~GtkTray() override;
    Result<void> create_icon(const std::string& id, const RgbaImage& image, const std::vector<MenuEntry>& menu,
                             std::function<void(const std::string& entry_id)> on_menu,
                             std::function<void(const TrayIconEvent&)> on_icon) override;
    bool has_icon(const std::string& id) const override;
    bool is_embedded(const std::string& id) const override;
    Result<void> watch_embedded(const std::string& id, std::function<void(bool embedded)> changed) override;
    Result<void> set_menu(const std::string& id, const std::vector<MenuEntry>& menu) override;
    Result<void> open_menu(const std::string& id) override;
    Result<void> close_menu(const std::string& id) override;

    struct Icon;

private:
    std::map<std::string, std::unique_ptr<Icon>, std::less<>> icons_;
};

}  // namespace mq::linux_backend
