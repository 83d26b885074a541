#include "platform/linux/webkit_page_window.hpp"

#include <gdk/gdkx.h>

#include "base/page_bridge.hpp"
#include "platform/linux/gtk_window_geometry.hpp"
#include "platform/linux/translucent_window.hpp"
#include "platform/linux/web_process_end.hpp"
#include "platform/linux/webkit_page_view.hpp"

namespace mq::linux_backend {

namespace {

// Corner radius of undecorated windows, in logical pixels.
constexpr int kCornerRadius = 12;

}  // namespace

WebKitPageWindow::WebKitPageWindow(std::shared_ptr<MainLoop> loop, WindowConfig config,
                                   std::shared_ptr<const PageHost> host, std::shared_ptr<HeapReturn> heap)
    : loop_(std::move(loop)), config_(std::move(config)), host_(std::move(host)), heap_(std::move(heap)) {}

WebKitPageWindow::~WebKitPageWindow() {
    // The toolkit's signals carry this object's address: cut them before the window goes, on the
    // event loop that owns the widgets.
    GtkWindow* window = window_;
    WebKitWebView* view = view_;
    void* self = this;
    auto destroy = [window, view, self] {
        if (view != nullptr) {
            g_signal_handlers_disconnect_by_data(view, self);
            g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), self);
        }
        g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), self);
        if (window != nullptr) {
            g_signal_handlers_disconnect_by_data(window, self);
            gtk_widget_destroy(GTK_WIDGET(window));
        }
    };
    if (loop_->is_main_thread()) {
        destroy();
    } else {
        loop_->post(destroy);
    }
}

void WebKitPageWindow::build(WebKitWebContext* context, WebKitWebView* related, bool accelerate) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config_.title.c_str());
    gtk_window_set_default_size(window_, config_.width, config_.height);
    gtk_window_set_resizable(window_, config_.resizable);
    gtk_window_set_decorated(window_, config_.decorations);
    gtk_window_set_deletable(window_, config_.closable);
    gtk_window_set_keep_above(window_, config_.always_on_top);
    gtk_window_set_skip_taskbar_hint(window_, config_.skip_taskbar);
    gtk_window_set_skip_pager_hint(window_, config_.skip_taskbar);
    gtk_window_set_accept_focus(window_, TRUE);
    gtk_window_set_focus_on_map(window_, config_.focus);
    if (config_.min_width || config_.min_height) {
        GdkGeometry hints{};
        hints.min_width = config_.min_width.value_or(0);
        hints.min_height = config_.min_height.value_or(0);
        gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config_.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

    view_ = create_page_view(context, related, accelerate, *host_,
                             {G_CALLBACK(on_script_message), G_CALLBACK(on_page_loaded), this});
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // A frameless window draws its own edge on a compositing desktop; else round_corners shapes it.
    if (!config_.decorations) page_draws_edge_ = make_translucent(window_, view_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    GtkSettings* theme = gtk_settings_get_default();
    g_signal_connect(theme, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_color_scheme), this);
    g_signal_connect(theme, "notify::gtk-theme-name", G_CALLBACK(on_color_scheme), this);

    gtk_widget_realize(GTK_WIDGET(window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk != nullptr && (!config_.minimizable || !config_.maximizable)) {
        int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
        if (config_.resizable) functions |= GDK_FUNC_RESIZE;
        if (config_.minimizable) functions |= GDK_FUNC_MINIMIZE;
        if (config_.maximizable) functions |= GDK_FUNC_MAXIMIZE;
        gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
    }

    if (config_.load_page) start_page();
    gtk_widget_show(GTK_WIDGET(view_));
    if (config_.visible) gtk_widget_show_all(GTK_WIDGET(window_));
}

std::string WebKitPageWindow::page_url() const { return std::string(kAssetOrigin) + "/" + config_.url; }

void WebKitPageWindow::start_page() {
    if (page_started_) return;
    page_started_ = true;
    webkit_web_view_load_uri(view_, page_url().c_str());
}

Result<void> WebKitPageWindow::show() {
    return change([this] {
        // A page built to load later comes before the window does.
        start_page();
        gtk_widget_show_all(GTK_WIDGET(window_));
    });
}

Result<void> WebKitPageWindow::hide() {
    return change([this] {
        gtk_widget_hide(GTK_WIDGET(window_));
        if (page_draws_edge_) forget_kept_drawing(view_);
        heap_->soon();
    });
}

Result<void> WebKitPageWindow::set_focus() {
    return change([this] {
        if (!gtk_widget_get_visible(GTK_WIDGET(window_)) || minimized_) return;
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
        guint32 time = gdk != nullptr ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
        gtk_window_present_with_time(window_, time);
    });
}

Result<void> WebKitPageWindow::unminimize() {
    return change([this] { gtk_window_deiconify(window_); });
}

Result<void> WebKitPageWindow::set_decorations(bool decorated) {
    return change([this, decorated] { gtk_window_set_decorated(window_, decorated); });
}

Result<void> WebKitPageWindow::toggle_maximize() {
    return change([this] {
        if (gtk_window_is_maximized(window_)) {
            gtk_window_unmaximize(window_);
        } else {
            gtk_window_maximize(window_);
        }
    });
}

Result<void> WebKitPageWindow::start_dragging() {
    return change([this]() -> Result<void> {
        const auto pointer = pointer_position();
        if (!pointer) return fail("no pointer to drag with");
        gtk_window_begin_move_drag(window_, 1, pointer->x, pointer->y, GDK_CURRENT_TIME);
        return {};
    });
}

Result<void> WebKitPageWindow::center_in_pointer_work_area() {
    return change_now([this] { return linux_backend::center_in_pointer_work_area(window_); });
}

Result<void> WebKitPageWindow::round_corners() {
    return change_now([this]() -> Result<void> {
        if (page_draws_edge_) return {};
        return shape_with_round_corners(window_, kCornerRadius);
    });
}

bool WebKitPageWindow::is_visible() const {
    return read([this] { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; });
}
bool WebKitPageWindow::is_minimized() const {
    return read([this] { return minimized_; });
}
bool WebKitPageWindow::is_maximized() const {
    return read([this] { return gtk_window_is_maximized(window_) != FALSE; });
}
bool WebKitPageWindow::is_focused() const {
    return read([this] { return gtk_window_is_active(window_) != FALSE; });
}
bool WebKitPageWindow::is_decorated() const {
    return read([this] { return gtk_window_get_decorated(window_) != FALSE; });
}
std::string WebKitPageWindow::title() const {
    return read([this] {
        const char* text = gtk_window_get_title(window_);
        return std::string(text != nullptr ? text : "");
    });
}
Size WebKitPageWindow::inner_size() const {
    return read([this] {
        Size size;
        gtk_window_get_size(window_, &size.width, &size.height);
        return size;
    });
}
Size WebKitPageWindow::outer_size() const {
    return read([this] {
        const GdkRectangle frame = frame_extents(window_);
        return Size{frame.width, frame.height};
    });
}
Position WebKitPageWindow::inner_position() const {
    return read([this] { return inner_origin(window_); });
}
Position WebKitPageWindow::outer_position() const {
    return read([this] {
        const GdkRectangle frame = frame_extents(window_);
        return Position{frame.x, frame.y};
    });
}
double WebKitPageWindow::scale_factor() const {
    return read([this] { return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_))); });
}
std::uint64_t WebKitPageWindow::native_handle() const {
    return read([this]() -> std::uint64_t {
        gtk_widget_realize(GTK_WIDGET(window_));
        return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window_)));
    });
}

void WebKitPageWindow::evaluate_script(std::string script) {
    loop_->post([self = shared_from_this(), script = std::move(script)] {
        webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

void WebKitPageWindow::load_page() {
    (void)change([this] { start_page(); });
}

void WebKitPageWindow::post_bridge_messages(std::string batch) {
    (void)change([self = shared_from_this(), batch = std::move(batch)] {
        // One fixed function body, called with the batch as a string argument: the view compiles
        // it once, and the page parses the batch as JSON.
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(batch.c_str()));
        webkit_web_view_call_async_javascript_function(self->view_, kBridgeDispatch.data(),
                                                       static_cast<gssize>(kBridgeDispatch.size()),
                                                       g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
    });
}

gboolean WebKitPageWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebKitPageWindow*>(data);
    bool refused = false;
    WindowEvent event{WindowEvent::Kind::CloseRequested, false, [&refused] { refused = true; }};
    if (self->host_->on_event) self->host_->on_event(*self, event);
    return refused ? TRUE : FALSE;
}

gboolean WebKitPageWindow::on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* self = static_cast<WebKitPageWindow*>(data);
    WindowEvent focus{WindowEvent::Kind::FocusChanged, event->in != 0, {}};
    if (self->host_->on_event) self->host_->on_event(*self, focus);
    return FALSE;
}

gboolean WebKitPageWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<WebKitPageWindow*>(data);
    self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

void WebKitPageWindow::on_color_scheme(GtkSettings*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitPageWindow*>(data);
    // Told once the change's emission is over: the view has then sent the new scheme to its web
    // process, ahead of the page's event.
    self->loop_->post([weak = self->weak_from_this()] {
        auto window = weak.lock();
        if (!window || !window->host_->on_event) return;
        WindowEvent changed{WindowEvent::Kind::ColorSchemeChanged, false, {}};
        window->host_->on_event(*window, changed);
    });
}

void WebKitPageWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<WebKitPageWindow*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string message(text != nullptr ? text : "");
    g_free(text);
    const char* page_uri = webkit_web_view_get_uri(self->view_);
    if (self->host_->on_message) self->host_->on_message(self->config_.label, page_uri != nullptr ? page_uri : "", message);
}

void WebKitPageWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                                 gpointer data) {
    auto* self = static_cast<WebKitPageWindow*>(data);
    // Both pages share the process: each loads itself again rather than stay blank. A page not
    // asked for yet waits, as it would have anyway.
    print_failure("Failed to keep the web process of window " + self->label() + ": it " +
                  std::string(why_web_process_ended(reason)) + "; loading its page again");
    if (self->page_started_) webkit_web_view_load_uri(self->view_, self->page_url().c_str());
}

void WebKitPageWindow::on_page_loaded(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<WebKitPageWindow*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* address = jsc_value_to_string(value);
    const bool ours = address != nullptr && self->page_url() == address;
    g_free(address);
    if (!ours || !self->host_->on_event) return;
    self->heap_->soon();
    WindowEvent loaded{WindowEvent::Kind::PageLoaded, false, {}};
    self->host_->on_event(*self, loaded);
}

gboolean WebKitPageWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitPageWindow*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) uri = "";
    const NavigationRequest request{
        uri,
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        webkit_navigation_action_is_user_gesture(action) != FALSE,
    };
    if (self->host_->allow_navigation && self->host_->allow_navigation(request)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace mq::linux_backend
