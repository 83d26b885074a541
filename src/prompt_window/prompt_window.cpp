#include "prompt_window/prompt_window.hpp"

#include <cstdio>

namespace mq {

WindowConfig prompt_window_config(const std::string& page) {
    WindowConfig config;
    config.label = "prompt";
    config.url = page;
    config.title = "Prompt";
    config.width = 700;
    config.height = 450;
    config.resizable = false;
    config.minimizable = false;
    config.maximizable = false;
    config.closable = false;
    config.visible = false;
    config.decorations = false;
    config.always_on_top = true;
    config.center = true;
    return config;
}

Result<void> configure_prompt_window_for_windows(PageWindow& window) {
    if (auto undecorated = window.set_decorations(false); !undecorated) {
        return fail("Failed to disable window decorations: " + undecorated.error());
    }
    if (auto rounded = window.round_corners(); !rounded) {
        std::fprintf(stderr, "Failed to apply rounded corners: %s\n", rounded.error().c_str());
    }
    return window.center_in_pointer_work_area();
}

Result<std::shared_ptr<PageWindow>> create_prompt_window(const AppHandle& app, const std::string& page) {
    auto created = app->create_window(prompt_window_config(page));
    if (!created) return created;
    PageWindow& window = *created.value();
    if (auto configured = configure_prompt_window_for_windows(window); !configured) {
        std::fprintf(stderr, "Failed to configure prompt window for Windows: %s\n", configured.error().c_str());
    }
    if (auto hidden = window.hide(); !hidden) {
        std::fprintf(stderr, "Failed to hide prompt window after creation: %s\n", hidden.error().c_str());
    }
    return created;
}

Result<void> present_prompt_window(PageWindow& window, const AppHandle&) {
    if (auto configured = configure_prompt_window_for_windows(window); !configured) {
        std::fprintf(stderr, "Failed to configure prompt window for Windows: %s\n", configured.error().c_str());
    }
    if (auto shown = window.show(); !shown) return shown;
    return window.set_focus();
}

}  // namespace mq
