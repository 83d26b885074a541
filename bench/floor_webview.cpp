// The floor the desktop figures are measured against: a bare WebKitGTK program with nothing of
// Marrowquill in it. It opens one window with a tiny page served from its own scheme and, with
// two views, a second hidden window whose view shares the first one's web process. Closing a
// window hides it, as Marrowquill's windows do, so the bench can measure both hidden.
//   mq_bench_floor <1|2 views> <default|never: hardware acceleration policy>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kPage[] =
    "<!doctype html><html><head><meta charset=utf-8><title>floor</title></head>"
    "<body><p>The floor of the desktop figures.</p></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
    g_object_unref(stream);
}

gboolean hide_on_close(GtkWidget* window, GdkEvent*, gpointer) {
    gtk_widget_hide(window);
    return TRUE;
}

WebKitWebView* open_window(const char* title, WebKitWebContext* context, WebKitWebView* related,
                           bool never_accelerate, bool visible) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "delete-event", G_CALLBACK(hide_on_close), nullptr);
    auto* view = WEBKIT_WEB_VIEW(related != nullptr
                                     ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, nullptr)
                                     : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    if (never_accelerate) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "floor://page/index.html");
    gtk_widget_show(GTK_WIDGET(view));
    if (visible) gtk_widget_show_all(window);
    return view;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "1") != 0 && std::strcmp(argv[1], "2") != 0) ||
        (std::strcmp(argv[2], "default") != 0 && std::strcmp(argv[2], "never") != 0)) {
        std::fprintf(stderr, "usage: %s <1|2> <default|never>\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    const bool never = std::strcmp(argv[2], "never") == 0;
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
    WebKitWebView* first = open_window("floor main", context, nullptr, never, true);
    if (std::strcmp(argv[1], "2") == 0) open_window("floor second", context, first, never, false);
    gtk_main();
    return 0;
}
