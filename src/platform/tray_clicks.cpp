#include "platform/tray_clicks.hpp"

namespace mq {

std::optional<TrayIconEvent> TrayClicks::released_in_menu(TrayIconEvent::Button button, bool over_icon) {
    if (pressed_ != button) return std::nullopt;
    pressed_.reset();
    if (!over_icon) return std::nullopt;
    return TrayIconEvent{button, false};
}

}  // namespace mq
