#include "framework/navigation.hpp"

#include "context/capabilities.hpp"
#include "framework/page_protocol.hpp"

namespace mq {

bool is_our_page(std::string_view page_uri) {
    return page_uri.starts_with(kAssetScheme) && page_uri.substr(kAssetScheme.size()).starts_with("://");
}

NavigationVerdict decide_navigation(const NavigationRequest& request) {
    if (is_our_page(request.uri)) return request.new_window ? NavigationVerdict::Refuse : NavigationVerdict::Load;
    // An address for the user's browser is one the opener's scope allows.
    if (request.link_clicked && request.user_gesture && context::capability_table().opener_allows(request.uri)) {
        return NavigationVerdict::OpenExternally;
    }
    return NavigationVerdict::Refuse;
}

}  // namespace mq
