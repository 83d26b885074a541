#pragma once
// A navigation a page's web view asks about, and what the framework answers (framework/navigation.hpp).
#include <string_view>

namespace mq {

struct NavigationRequest {
    std::string_view uri;
    bool new_window = false;     // a new top-level window is asked for (target "_blank", window.open)
    bool link_clicked = false;   // the activation of a link, not a script's location change
    bool user_gesture = false;
};

enum class NavigationVerdict { Load, Refuse, OpenExternally };

}  // namespace mq
