#include "platform/linux/display_gpu.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <filesystem>
#include <system_error>

namespace mq::linux_backend {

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

}  // namespace mq::linux_backend
