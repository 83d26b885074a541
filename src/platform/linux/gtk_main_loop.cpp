#include "platform/linux/gtk_main_loop.hpp"

#include <gtk/gtk.h>

#include "base/fatal.hpp"

namespace mq::linux_backend {

GtkMainLoop::GtkMainLoop() : main_thread_(std::this_thread::get_id()) {
    // Everything below the windows speaks X11; under Wayland GTK goes through XWayland too.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) fatal("cannot open the X display (is DISPLAY set?)");
}

void GtkMainLoop::post(std::function<void()> work) {
    // Idle sources of one priority run in the order they were added, so posted work keeps its order.
    auto* boxed = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int GtkMainLoop::run() {
    gtk_main();
    return exit_code_;
}

void GtkMainLoop::quit(int exit_code) {
    post([this, exit_code] {
        exit_code_ = exit_code;
        gtk_main_quit();
    });
}

}  // namespace mq::linux_backend
