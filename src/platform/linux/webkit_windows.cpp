#include "platform/linux/webkit_windows.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/desktop.hpp"
#include "platform/linux/asset_scheme.hpp"
#include "platform/linux/display_gpu.hpp"
#include "platform/linux/gtk_window_geometry.hpp"
#include "platform/linux/webkit_page_window.hpp"

namespace mq::linux_backend {

void use_script_interpreter() {
    // The pages are small interfaces that idle most of the day: the script engine's interpreter
    // runs them fast enough, and its compilers' code and pools cost about 20 MB in the web
    // process and the program. Threads and web processes started later inherit it; a value the
    // user set is kept.
    g_setenv("JSC_useJIT", "0", FALSE);
}

WebKitWindowSystem::WebKitWindowSystem(std::shared_ptr<MainLoop> loop, std::filesystem::path data_dir)
    : loop_(std::move(loop)), data_dir_(std::move(data_dir)), heap_(std::make_shared<HeapReturn>()) {}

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
    serve_asset_scheme(context_);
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
    return loop_->run_sync([] { return pointer_position().value_or(Position{}); });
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
    auto window = std::make_shared<WebKitPageWindow>(loop_, config, host, heap_);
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
