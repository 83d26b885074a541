#include "focus/focus.hpp"

#include <thread>

#include "framework/app.hpp"

namespace mq {

Result<void> focus_previous_window(ForegroundWindows& foreground, std::optional<NativeWindowId> saved) {
    if (!saved) return fail("No previous window to restore");
    // The window may have closed or the window manager may refuse; the caller goes on regardless.
    (void)foreground.activate(*saved);
    std::this_thread::sleep_for(kFocusSettleDelay);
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
