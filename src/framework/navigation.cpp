#include "framework/navigation.hpp"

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

bool is_our_page(std::string_view page_uri) {
    return page_uri.starts_with(kAssetScheme) && page_uri.substr(kAssetScheme.size()).starts_with("://");
}

NavigationVerdict decide_navigation(const NavigationRequest& request) {
    if (is_our_page(request.uri)) return request.new_window ? NavigationVerdict::Refuse : NavigationVerdict::Load;
    if (is_browser_address(request.uri) && request.link_clicked && request.user_gesture) {
        return NavigationVerdict::OpenExternally;
    }
    return NavigationVerdict::Refuse;
}

}  // namespace mq
