#pragma once
// The notification-area icon and its menu.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace mq {

struct MenuEntry {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string id;
    std::string text;  // literal: an underscore shows as an underscore
    bool enabled = true;
    std::vector<MenuEntry> children;  // Submenu only
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows from the top, 4 bytes a pixel
};

struct TrayIconEvent {
    enum class Button { Left, Right, Middle };
    Button button = Button::Left;
    bool pressed = true;  // false: released
};

class TrayService {
public:
    virtual ~TrayService() = default;
    // Call on the event-loop thread. Callbacks run there too.
    virtual Result<void> create_icon(const std::string& id, const RgbaImage& image, const std::vector<MenuEntry>& menu,
                                     std::function<void(const std::string& entry_id)> on_menu,
                                     std::function<void(const TrayIconEvent&)> on_icon) = 0;
    virtual bool has_icon(const std::string& id) const = 0;
    // Whether a notification area shows the icon (false on a desktop without one).
    virtual bool is_embedded(const std::string& id) const = 0;
    // Calls `changed` each time a notification area takes the icon or lets it go, also one that
    // appears after the icon was created.
    virtual Result<void> watch_embedded(const std::string& id, std::function<void(bool embedded)> changed) = 0;
    virtual Result<void> set_menu(const std::string& id, const std::vector<MenuEntry>& menu) = 0;
    // Opens the icon's menu at the pointer. Called from the icon's press event, the menu takes the
    // pointer, and the release of that press reaches the icon as a release in the menu.
    virtual Result<void> open_menu(const std::string& id) = 0;
    // Closes the icon's menu if it is open, and with it the menu's hold on the pointer and keys.
    virtual Result<void> close_menu(const std::string& id) = 0;
};

}  // namespace mq
