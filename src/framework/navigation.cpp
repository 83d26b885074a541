#include "framework/navigation.hpp"

#include <string>

#include "framework/page_protocol.hpp"

namespace mq {

namespace {

bool is_browser_address(std::string_view uri) {
    for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
        if (uri.starts_with(scheme)) return true;
    }
    return false;
}

}  // namespace

NavigationVerdict decide_navigation(const NavigationRequest& request) {
    const std::string ours = std::string(kAssetScheme) + "://";
    if (request.uri.starts_with(ours)) return request.new_window ? NavigationVerdict::Refuse : NavigationVerdict::Load;
    if (is_browser_address(request.uri) && request.link_clicked && request.user_gesture) {
        return NavigationVerdict::OpenExternally;
    }
    return NavigationVerdict::Refuse;
}

}  // namespace mq
