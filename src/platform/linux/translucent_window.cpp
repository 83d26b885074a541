#include "platform/linux/translucent_window.hpp"

#include <gdk/gdkx.h>

#include <string>

namespace mq::linux_backend {

namespace {

constexpr const char* kMarkPage = "document.documentElement.classList.add('composited');";

}  // namespace

bool compositor_running(Display* display, int screen) {
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    Atom atom = XInternAtom(display, selection.c_str(), False);
    return XGetSelectionOwner(display, atom) != None;
}

bool make_translucent(GtkWindow* window, WebKitWebView* view) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (!GDK_IS_X11_SCREEN(screen)) return false;
    Display* display = GDK_SCREEN_XDISPLAY(screen);
    if (!compositor_running(display, gdk_x11_screen_get_screen_number(screen))) return false;
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    if (rgba == nullptr) return false;
    gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    WebKitUserScript* script = webkit_user_script_new(kMarkPage, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
    return true;
}

void forget_kept_drawing(WebKitWebView* view) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
    if (allocation.width <= 1) return;
    allocation.width -= 1;
    gtk_widget_size_allocate(GTK_WIDGET(view), &allocation);
    gtk_widget_queue_resize(GTK_WIDGET(view));
}

}  // namespace mq::linux_backend
