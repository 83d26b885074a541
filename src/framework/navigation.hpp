#pragma once
// Which pages reach the bridge, and what a page's web view does with a navigation: our own pages
// load in the window, an address for the user's browser goes to the opener only when the user
// clicked a link for it, and everything else is refused. Script-driven navigations (location
// changes, window.open, form posts) never leave the view, whether or not a user gesture is
// behind them.
#include <string_view>

#include "base/navigation_request.hpp"

namespace mq {

// Whether a page at `page_uri` is one of ours, served from our asset scheme: only those may use
// the bridge.
bool is_our_page(std::string_view page_uri);

enum class NavigationVerdict { Load, Refuse, OpenExternally };

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace mq
