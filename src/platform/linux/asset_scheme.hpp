#pragma once
// The pages' own scheme (base/page_bridge.hpp) in WebKit: a request of it is answered by the
// PageHost of the view that made it, whose `serve` is the page protocol.
#include <webkit2/webkit2.h>

#include "platform/window_system.hpp"

namespace mq::linux_backend {

// Registers the scheme on `context` as secure and open to CORS.
void serve_asset_scheme(WebKitWebContext* context);

// `host` answers the scheme's requests of `view`; it must outlive the view.
void set_asset_host(WebKitWebView* view, const PageHost* host);

}  // namespace mq::linux_backend
