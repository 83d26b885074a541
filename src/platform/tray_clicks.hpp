#pragma once
// A click on the notification-area icon while its menu holds the pointer. A press of the left or
// the right button opens the menu, and an open menu grabs the pointer: the release of that press
// goes to the menu, not to the icon. Both tray backends route button events through here, so a
// click still ends with the icon's release event.
#include <optional>

#include "platform/tray.hpp"

namespace mq {

// Whether a press of `button` on the icon opens its menu.
bool press_opens_tray_menu(TrayIconEvent::Button button);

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
