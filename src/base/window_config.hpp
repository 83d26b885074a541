#pragma once
#include <optional>
#include <string>

namespace mq {

// How a page window is built. Sizes are logical pixels of the inner (content) area.
struct WindowConfig {
    std::string label;
    std::string url;  // a path inside the embedded assets, e.g. "index.html"
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool center = false;
    bool visible = true;
    bool focus = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool transparent = false;
    bool shadow = true;
    bool drag_drop_enabled = true;
    // false: the page waits for load_page() or the first show(), not the window's creation.
    bool load_page = true;
};

}  // namespace mq
