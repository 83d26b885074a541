#include "prompt_window/prompt_window.hpp"

#include "base/log.hpp"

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
        print_failure("Failed to apply rounded corners: " + rounded.error());
    }
    return window.center_in_pointer_work_area();
}

Result<std::shared_ptr<PageWindow>> create_prompt_window(const AppHandle& app, const std::string& page) {
    auto created = app->create_window(prompt_window_config(page));
    if (!created) return created;
    PageWindow& window = *created.value();
    if (auto configured = configure_prompt_window_for_windows(window); !configured) {
        print_failure("Failed to configure prompt window for Windows: " + configured.error());
    }
    if (auto hidden = window.hide(); !hidden) {
        print_failure("Failed to hide prompt window after creation: " + hidden.error());
    }
    return created;
}

Result<void> present_prompt_window(PageWindow& window, const AppHandle&) {
    if (auto configured = configure_prompt_window_for_windows(window); !configured) {
        print_failure("Failed to configure prompt window for Windows: " + configured.error());
    }
    if (auto shown = window.show(); !shown) return shown;
    return window.set_focus();
}

}  // namespace mq
