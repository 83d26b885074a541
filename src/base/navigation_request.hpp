#pragma once
// A navigation a page's web view is about to make, as the view reports it; the framework decides
// (framework/navigation.hpp).
#include <string_view>

namespace mq {

struct NavigationRequest {
    std::string_view uri;
    bool new_window = false;     // a new top-level window is asked for (target "_blank", window.open)
    bool link_clicked = false;   // the activation of a link, not a script's location change
    bool user_gesture = false;
};

}  // namespace mq
