#pragma once
// The web view of a page window: its settings, its start scripts and the page's messages.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/window_system.hpp"

namespace mq::linux_backend {

// WebKit reports a load finished before the page's module scripts have run, so a window shown
// then would show an empty frame for as long as they take; the page's own load event tells, with
// the document's address, to handler `page_loaded`.
struct PageViewCallbacks {
    GCallback bridge_message;  // (WebKitUserContentManager*, WebKitJavascriptResult*, gpointer)
    GCallback page_loaded;     // the same, with the document's address
    gpointer data;
};

// A view for `host`'s pages: in `related`'s web process when given, else in `context`; drawn
// without acceleration unless `accelerate`.
WebKitWebView* create_page_view(WebKitWebContext* context, WebKitWebView* related, bool accelerate,
                                const PageHost& host, const PageViewCallbacks& callbacks);

}  // namespace mq::linux_backend
