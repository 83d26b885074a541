#include "platform/linux/webkit_page_view.hpp"

#include <gtk/gtk.h>

#include <string_view>

#include "base/page_bridge.hpp"
#include "platform/linux/asset_scheme.hpp"

namespace mq::linux_backend {

namespace {

constexpr std::string_view kPageLoadedHandler = "mqloaded";

std::string page_loaded_script() {
    return "addEventListener(\"load\", () => window.webkit.messageHandlers." + std::string(kPageLoadedHandler) +
           ".postMessage(location.href), { once: true });";
}

// Hands the page's messages to handler `name` to `received`.
void receive_page_messages(WebKitUserContentManager* content, const std::string& name, GCallback received,
                           gpointer data) {
    g_signal_connect(content, ("script-message-received::" + name).c_str(), received, data);
    webkit_user_content_manager_register_script_message_handler(content, name.c_str());
}

// A script that runs at the start of every document of `frames`.
void add_start_script(WebKitUserContentManager* content, const std::string& source,
                      WebKitUserContentInjectedFrames frames) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// GTK's input method takes Control+Shift+U to start typing a character by its code point, and the
// page would see an unidentified key; in these pages it is a key like any other (a shortcut the
// configuration page records), so it reaches the view past the input method, whose dead keys and
// compose sequences keep working.
gboolean pass_unicode_entry_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != (GDK_CONTROL_MASK | GDK_SHIFT_MASK) || gdk_keyval_to_upper(event->keyval) != GDK_KEY_U) return FALSE;
    WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
    WebKitInputMethodContext* method = webkit_web_view_get_input_method_context(view);
    if (method != nullptr) g_object_ref(method);
    webkit_web_view_set_input_method_context(view, nullptr);
    GTK_WIDGET_GET_CLASS(widget)->key_press_event(widget, event);
    webkit_web_view_set_input_method_context(view, method);
    if (method != nullptr) g_object_unref(method);
    return TRUE;
}

}  // namespace

WebKitWebView* create_page_view(WebKitWebContext* context, WebKitWebView* related, bool accelerate,
                                const PageHost& host, const PageViewCallbacks& callbacks) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    receive_page_messages(content, std::string(kBridgeHandlerName), callbacks.bridge_message, callbacks.data);
    receive_page_messages(content, std::string(kPageLoadedHandler), callbacks.page_loaded, callbacks.data);
    add_start_script(content, page_loaded_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    add_start_script(content, host.init_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    add_start_script(content, host.frame_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);

    // The settings go in at construction: a view made in the first view's web process and only
    // then switched to drawing without acceleration never receives a wheel event.
    WebKitSettings* settings = webkit_settings_new();
    if (!accelerate) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    if (g_getenv("MQ_WEB_CONSOLE") != nullptr) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // Each view keeps its own content manager, so the bridge still learns the window from the
    // view that received the message, whichever web process runs the page.
    auto* view = WEBKIT_WEB_VIEW(related != nullptr ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                                   "user-content-manager", content, "settings",
                                                                   settings, nullptr)
                                                    : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                                   "user-content-manager", content, "settings",
                                                                   settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    set_asset_host(view, &host);
    g_signal_connect(view, "key-press-event", G_CALLBACK(pass_unicode_entry_key), nullptr);
    return view;
}

}  // namespace mq::linux_backend
