#include "platform/linux/webkit_windows.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/log.hpp"
#include "base/page_bridge.hpp"
#include "platform/desktop.hpp"
#include "platform/linux/translucent_window.hpp"

namespace mq::linux_backend {

namespace {

// Corner radius of undecorated windows, in logical pixels.
constexpr int kCornerRadius = 12;

// WebKit reports a load finished before the page's module scripts have run, so a window shown
// then would show an empty frame for as long as they take; the page's own load event tells, with
// the document's address (a late word from a document that has gone does not count).
constexpr std::string_view kPageLoadedHandler = "mqloaded";

std::string page_loaded_script() {
    return "addEventListener(\"load\", () => window.webkit.messageHandlers." + std::string(kPageLoadedHandler) +
           ".postMessage(location.href), { once: true });";
}

// A while after the last window hid or page loaded, the heap's free pages go back to the system.
// The allocator keeps what start-up, the pages' assets and answers freed, in one arena per thread
// that ran them, and gives back little of it by itself (about 5 MB after a start). The wait lets
// the work that follows (the focus handed back, the page's first requests) free its share first.
constexpr guint kHeapReturnDelaySeconds = 2;

void return_free_heap_soon() {
    static guint pending = 0;  // event loop only
    if (pending != 0) g_source_remove(pending);
    pending = g_timeout_add_seconds_full(G_PRIORITY_LOW, kHeapReturnDelaySeconds, [](gpointer) -> gboolean {
        pending = 0;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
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

// Whether the display can give the web views a GPU: an X server offering direct rendering and a
// render node to draw with. Without one (Xvfb, a remote X session), WebKit's accelerated path
// draws through software GL, which costs over 100 MB per web process and compiles shaders at
// start for nothing, so the views are drawn without it.
bool display_offers_gpu() {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    int opcode = 0, event = 0, error = 0;
    const bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                        XQueryExtension(display, "DRI2", &opcode, &event, &error);
    if (!direct) return false;
    std::error_code failed;
    for (const auto& node : std::filesystem::directory_iterator("/dev/dri", failed)) {
        if (node.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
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

class WebKitPageWindow final : public PageWindow, public std::enable_shared_from_this<WebKitPageWindow> {
public:
    WebKitPageWindow(std::shared_ptr<MainLoop> loop, WindowConfig config, std::shared_ptr<const PageHost> host)
        : loop_(std::move(loop)), config_(std::move(config)), host_(std::move(host)) {}

    ~WebKitPageWindow() override;

    // Builds the window and its view. With `related`, the view shares that view's web process.
    void build(WebKitWebContext* context, WebKitWebView* related, bool accelerate);
    WebKitWebView* view() const { return view_; }

    const std::string& label() const override { return config_.label; }
    const WindowConfig& config() const override { return config_; }

    Result<void> show() override {
        return on_loop([this] {
            // A page built to load later comes before the window does.
            start_page();
            gtk_widget_show_all(GTK_WIDGET(window_));
            return Result<void>{};
        });
    }
    Result<void> hide() override {
        return on_loop([this] {
            gtk_widget_hide(GTK_WIDGET(window_));
            if (page_draws_edge_) forget_kept_drawing(view_);
            return_free_heap_soon();
            return Result<void>{};
        });
    }
    Result<void> set_focus() override {
        return on_loop([this]() -> Result<void> {
            if (!gtk_widget_get_visible(GTK_WIDGET(window_)) || minimized_) return {};
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
            guint32 time = gdk != nullptr ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
            gtk_window_present_with_time(window_, time);
            return {};
        });
    }
    Result<void> unminimize() override {
        return on_loop([this] {
            gtk_window_deiconify(window_);
            return Result<void>{};
        });
    }
    Result<void> set_decorations(bool decorated) override {
        return on_loop([this, decorated] {
            gtk_window_set_decorated(window_, decorated);
            return Result<void>{};
        });
    }
    Result<void> toggle_maximize() override {
        return on_loop([this] {
            if (gtk_window_is_maximized(window_)) {
                gtk_window_unmaximize(window_);
            } else {
                gtk_window_maximize(window_);
            }
            return Result<void>{};
        });
    }
    Result<void> start_dragging() override {
        return on_loop([this]() -> Result<void> {
            GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
            GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
            if (pointer == nullptr) return fail("no pointer to drag with");
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
            return {};
        });
    }
    Result<void> center_in_pointer_work_area() override {
        return loop_->run_sync([this]() -> Result<void> {
            GdkDisplay* display = gdk_display_get_default();
            GdkSeat* seat = gdk_display_get_default_seat(display);
            GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
            int px = 0, py = 0;
            if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &px, &py);
            GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, px, py);
            if (monitor == nullptr) return fail("no monitor under the pointer");
            GdkRectangle area;
            gdk_monitor_get_workarea(monitor, &area);
            int width = 0, height = 0;
            gtk_window_get_size(window_, &width, &height);
            gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
            return {};
        });
    }
    Result<void> round_corners() override {
        return loop_->run_sync([this]() -> Result<void> {
            if (page_draws_edge_) return {};
            int width = 0, height = 0;
            gtk_window_get_size(window_, &width, &height);
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
            cairo_t* cr = cairo_create(mask);
            const double r = kCornerRadius;
            cairo_new_sub_path(cr);
            cairo_arc(cr, width - r, r, r, -G_PI / 2, 0);
            cairo_arc(cr, width - r, height - r, r, 0, G_PI / 2);
            cairo_arc(cr, r, height - r, r, G_PI / 2, G_PI);
            cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
            cairo_close_path(cr);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
            cairo_surface_destroy(mask);
            if (region == nullptr) return fail("cannot build the window shape");
            gtk_widget_shape_combine_region(GTK_WIDGET(window_), region);
            cairo_region_destroy(region);
            return {};
        });
    }

    bool is_visible() const override {
        return query([this] { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_))); });
    }
    bool is_minimized() const override {
        return query([this] { return minimized_; });
    }
    bool is_maximized() const override {
        return query([this] { return static_cast<bool>(gtk_window_is_maximized(window_)); });
    }
    bool is_focused() const override {
        return query([this] { return static_cast<bool>(gtk_window_is_active(window_)); });
    }
    bool is_decorated() const override {
        return query([this] { return static_cast<bool>(gtk_window_get_decorated(window_)); });
    }
    std::string title() const override {
        return query([this] {
            const char* text = gtk_window_get_title(window_);
            return std::string(text != nullptr ? text : "");
        });
    }
    Size inner_size() const override {
        return query([this] {
            Size size;
            gtk_window_get_size(window_, &size.width, &size.height);
            return size;
        });
    }
    Size outer_size() const override {
        return query([this] {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
            GdkRectangle frame{0, 0, 0, 0};
            if (gdk != nullptr) gdk_window_get_frame_extents(gdk, &frame);
            return Size{frame.width, frame.height};
        });
    }
    Position inner_position() const override {
        return query([this] {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
            Position position;
            if (gdk != nullptr) gdk_window_get_origin(gdk, &position.x, &position.y);
            return position;
        });
    }
    Position outer_position() const override {
        return query([this] {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
            GdkRectangle frame{0, 0, 0, 0};
            if (gdk != nullptr) gdk_window_get_frame_extents(gdk, &frame);
            return Position{frame.x, frame.y};
        });
    }
    double scale_factor() const override {
        return query([this] { return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_))); });
    }
    std::uint64_t native_handle() const override {
        return query([this]() -> std::uint64_t {
            gtk_widget_realize(GTK_WIDGET(window_));
            return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window_)));
        });
    }

    void evaluate_script(std::string script) override {
        auto self = shared_from_this();
        loop_->post([self, script = std::move(script)] {
            webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }

    void load_page() override {
        (void)on_loop([this] {
            start_page();
            return Result<void>{};
        });
    }

    void post_bridge_messages(std::string batch) override {
        auto deliver = [self = shared_from_this(), batch = std::move(batch)] {
            // One fixed function body, called with the batch as a string argument: the view
            // compiles it once, and the page parses the batch as JSON.
            GVariantDict arguments;
            g_variant_dict_init(&arguments, nullptr);
            g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(batch.c_str()));
            webkit_web_view_call_async_javascript_function(self->view_, kBridgeDispatch.data(),
                                                           static_cast<gssize>(kBridgeDispatch.size()),
                                                           g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr);
        };
        if (loop_->is_main_thread()) {
            deliver();
        } else {
            loop_->post(std::move(deliver));
        }
    }

private:
    std::string page_url() const { return std::string(kAssetOrigin) + "/" + config_.url; }

    // Actions from another thread are posted without waiting; on the loop they run at once.
    template <class F>
    Result<void> on_loop(F&& action) {
        if (loop_->is_main_thread()) return action();
        auto self = shared_from_this();
        loop_->post([self, action = std::forward<F>(action)]() mutable {
            if (auto done = action(); !done) print_failure("Failed to change window " + self->label() + ": " + done.error());
        });
        return {};
    }
    template <class F>
    auto query(F&& read) const -> std::invoke_result_t<F&> {
        return loop_->run_sync(std::forward<F>(read));
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
    static void on_color_scheme(GtkSettings*, GParamSpec*, gpointer data);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static void on_page_loaded(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data);

    std::shared_ptr<MainLoop> loop_;
    WindowConfig config_;
    std::shared_ptr<const PageHost> host_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool minimized_ = false;
    bool page_draws_edge_ = false;
    // Whether the page has been asked for: at the window's creation, or for a window built to
    // load later, at its first show() or load_page(). From then on it stays.
    bool page_started_ = false;

    void start_page() {
        if (page_started_) return;
        page_started_ = true;
        webkit_web_view_load_uri(view_, page_url().c_str());
    }
};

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

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    receive_page_messages(content, std::string(kBridgeHandlerName), G_CALLBACK(on_script_message), this);
    receive_page_messages(content, std::string(kPageLoadedHandler), G_CALLBACK(on_page_loaded), this);
    add_start_script(content, page_loaded_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    add_start_script(content, host_->init_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    add_start_script(content, host_->frame_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);

    // The settings go in at construction: a view made in the first view's web process and only
    // then switched to drawing without acceleration never receives a wheel event.
    WebKitSettings* settings = webkit_settings_new();
    if (!accelerate) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    if (g_getenv("MQ_WEB_CONSOLE") != nullptr) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // Each view keeps its own content manager, so the bridge still learns the window from the
    // view that received the message, whichever web process runs the page.
    view_ = WEBKIT_WEB_VIEW(related != nullptr ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                              "user-content-manager", content, "settings",
                                                              settings, nullptr)
                                               : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                              "user-content-manager", content, "settings",
                                                              settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_object_set_data(G_OBJECT(view_), "mq-host", const_cast<PageHost*>(host_.get()));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(pass_unicode_entry_key), nullptr);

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
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "was ended";
    print_failure("Failed to keep the web process of window " + self->label() + ": it " + why + "; loading its page again");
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
    return_free_heap_soon();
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

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* host = view != nullptr ? static_cast<const PageHost*>(g_object_get_data(G_OBJECT(view), "mq-host")) : nullptr;
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedAsset> asset;
    if (host != nullptr && host->serve) asset = host->serve(path != nullptr && *path != '\0' ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
    GInputStream* stream = g_memory_input_stream_new_from_data(
        bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
    g_object_set_data_full(G_OBJECT(stream), "mq-bytes", bytes,
                           [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); });
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    if (!asset->content_security_policy.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void use_script_interpreter() {
    // The pages are small interfaces that idle most of the day: the script engine's interpreter
    // runs them fast enough, and its compilers' code and pools cost about 20 MB in the web
    // process and the program. Threads and web processes started later inherit it; a value the
    // user set is kept.
    g_setenv("JSC_useJIT", "0", FALSE);
}

WebKitWindowSystem::WebKitWindowSystem(std::shared_ptr<MainLoop> loop, std::filesystem::path data_dir)
    : loop_(std::move(loop)), data_dir_(std::move(data_dir)) {}

WebKitWebContext* WebKitWindowSystem::context() {
    if (context_ != nullptr) return context_;
    std::string base = (data_dir_ / kWebViewDataFolder).string();
    std::string cache = (data_dir_ / kWebViewDataFolder / "cache").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                    "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // The pages are two local documents: nothing to gain from keeping pages for back and forward.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    accelerate_ = display_offers_gpu();
    const std::string scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), serve_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return context_;
}

std::vector<Monitor> WebKitWindowSystem::monitors() const {
    return loop_->run_sync([] {
        std::vector<Monitor> found;
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle geometry;
            GdkRectangle work;
            gdk_monitor_get_geometry(monitor, &geometry);
            gdk_monitor_get_workarea(monitor, &work);
            const char* model = gdk_monitor_get_model(monitor);
            Monitor entry{model != nullptr ? model : "", {geometry.x, geometry.y}, {geometry.width, geometry.height},
                          {work.x, work.y}, {work.width, work.height},
                          static_cast<double>(gdk_monitor_get_scale_factor(monitor))};
            if (monitor == primary) {
                found.insert(found.begin(), std::move(entry));
            } else {
                found.push_back(std::move(entry));
            }
        }
        return found;
    });
}

Position WebKitWindowSystem::cursor_position() const {
    return loop_->run_sync([] {
        Position position;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &position.x, &position.y);
        return position;
    });
}

void WebKitWindowSystem::set_default_icon(const IconPixels& icon) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                 icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

Result<std::shared_ptr<PageWindow>> WebKitWindowSystem::create_window(const WindowConfig& config,
                                                                      std::shared_ptr<const PageHost> host) {
    if (!loop_->is_main_thread()) return fail("windows are built on the event-loop thread");
    auto window = std::make_shared<WebKitPageWindow>(loop_, config, host);
    WebKitWebContext* shared = context();
    // Every page after the first runs in the first page's web process: one process and one
    // script heap for both windows.
    window->build(shared, first_view_, accelerate_);
    if (first_view_ == nullptr) {
        first_view_ = window->view();
        g_object_add_weak_pointer(G_OBJECT(first_view_), reinterpret_cast<gpointer*>(&first_view_));
    }
    return std::shared_ptr<PageWindow>(window);
}

}  // namespace mq::linux_backend
