#include "platform/linux/gtk_window_geometry.hpp"

namespace mq::linux_backend {

std::optional<Position> pointer_position() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return std::nullopt;
    Position position;
    gdk_device_get_position(pointer, nullptr, &position.x, &position.y);
    return position;
}

Result<void> center_in_pointer_work_area(GtkWindow* window) {
    const Position pointer = pointer_position().value_or(Position{});
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), pointer.x, pointer.y);
    if (monitor == nullptr) return fail("no monitor under the pointer");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    return {};
}

Result<void> shape_with_round_corners(GtkWindow* window, int radius) {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    cairo_t* cr = cairo_create(mask);
    const double r = radius;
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
    gtk_widget_shape_combine_region(GTK_WIDGET(window), region);
    cairo_region_destroy(region);
    return {};
}

GdkRectangle frame_extents(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkRectangle frame{0, 0, 0, 0};
    if (gdk != nullptr) gdk_window_get_frame_extents(gdk, &frame);
    return frame;
}

Position inner_origin(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    Position position;
    if (gdk != nullptr) gdk_window_get_origin(gdk, &position.x, &position.y);
    return position;
}

}  // namespace mq::linux_backend
