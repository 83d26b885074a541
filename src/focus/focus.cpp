#include "focus/focus.hpp"

#include <thread>

#include "framework/app.hpp"

namespace mq {

bool wait_for_focus(ForegroundWindows& foreground, NativeWindowId window, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (foreground.current() == window) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kFocusPollInterval);
    }
}

Result<void> focus_previous_window(ForegroundWindows& foreground, std::optional<NativeWindowId> saved) {
    if (!saved) return fail("No previous window to restore");
    // A window that has gone, or a request that could not be made, will not take the focus.
    if (foreground.activate(*saved)) (void)wait_for_focus(foreground, *saved);
    return {};
}

Result<void> restore_previous_focus(const std::shared_ptr<const PreviousFocus>& state,
                                    ForegroundWindows& foreground) {
    if (!state) return fail("Failed to access app state");
    return focus_previous_window(foreground, state->get());
}

Result<void> restore_previous_focus(const AppHandle& app) {
    auto state = app->state<PreviousFocus>();
    if (!state) return fail("Failed to access app state");
    const auto& foreground = app->platform().foreground;
    if (!foreground) return fail("Foreground window service is not available");
    return restore_previous_focus(state, *foreground);
}

}  // namespace mq
