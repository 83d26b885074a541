#pragma once
// A click on the notification-area icon while its menu holds the pointer. A menu opened from the
// icon's press grabs the pointer: the release of that press goes to the menu, not to the icon.
// Both tray backends route button events through here, so a click still ends with the icon's
// release event.
#include <optional>

#include "platform/tray.hpp"

namespace mq {

class TrayClicks {
public:
    // A press on the icon.
    void pressed(TrayIconEvent::Button button) { pressed_ = button; }
    // A release that reached the icon itself.
    void released_on_icon() { pressed_.reset(); }
    // A release that the open menu took: the icon's release event when it ends the press on the
    // icon and the pointer is still over the icon (not dragged onto an entry).
    std::optional<TrayIconEvent> released_in_menu(TrayIconEvent::Button button, bool over_icon);

private:
    std::optional<TrayIconEvent::Button> pressed_;
};

}  // namespace mq
