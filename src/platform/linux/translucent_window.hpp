#pragma once
// Windows whose page draws their own edge: with a compositing manager running, a frameless
// window gets an RGBA visual and a transparent web view, and its page learns so from the class
// "composited" on its root element, set before any page script runs. The page then draws the
// rounded corners, the hairline and the shadow, anti-aliased, where a 1-bit window shape would
// leave steps.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace mq::linux_backend {

// Whether the screen's compositing-manager selection (_NET_WM_CM_S<screen>) has an owner.
bool compositor_running(Display* display, int screen);

// Makes the not yet realized `window` and its `view` translucent when a compositor runs and
// the screen offers an RGBA visual; answers whether it did.
bool make_translucent(GtkWindow* window, WebKitWebView* view);

// A hidden view keeps its last drawing, and blends its page's full repaint at the next showing
// over it: on a transparent window the shadow and the anti-aliased corners would darken at every
// showing. A view whose size changes starts a new drawing, so the hidden `view` is made a pixel
// narrower; the window's layout at its next showing gives the pixel back.
void forget_kept_drawing(WebKitWebView* view);

}  // namespace mq::linux_backend
