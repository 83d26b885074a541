#pragma once
// What a page's web view does with a navigation: our own pages load in the window, an address
// for the user's browser goes to the opener only when the user clicked a link for it, and
// everything else is refused. Script-driven navigations (location changes, window.open, form
// posts) never leave the view, whether or not a user gesture is behind them.
#include <string_view>

namespace mq {

struct NavigationRequest {
    std::string_view uri;
    bool new_window = false;     // a new top-level window is asked for (target "_blank", window.open)
    bool link_clicked = false;   // the activation of a link, not a script's location change
    bool user_gesture = false;
};

enum class NavigationVerdict { Load, Refuse, OpenExternally };

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace mq
