#pragma once
// Where a GtkWindow and the pointer are, and the window's placement and shape. Event loop only.
#include <gtk/gtk.h>

#include <optional>

#include "base/page_window.hpp"
#include "base/result.hpp"

namespace mq::linux_backend {

// The pointer's position on the screen; none without a pointer.
std::optional<Position> pointer_position();

// Moves `window` to the middle of the work area of the monitor under the pointer.
Result<void> center_in_pointer_work_area(GtkWindow* window);

// Shapes `window` as a rectangle with corners rounded by `radius` logical pixels.
Result<void> shape_with_round_corners(GtkWindow* window, int radius);

// The window's frame (its decorations included) on the screen; empty before it is realized.
GdkRectangle frame_extents(GtkWindow* window);

// Where the inside of the window is on the screen.
Position inner_origin(GtkWindow* window);

}  // namespace mq::linux_backend
