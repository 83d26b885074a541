#pragma once
// What a page's web view does with a navigation: our own pages load in the window, an address
// for the user's browser goes to the opener only when the user clicked a link for it, and
// everything else is refused. Script-driven navigations (location changes, window.open, form
// posts) never leave the view, whether or not a user gesture is behind them.
#include "base/navigation_request.hpp"

namespace mq {

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace mq
