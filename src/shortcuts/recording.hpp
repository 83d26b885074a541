#pragma once
// While the configuration page records a shortcut, no global shortcut fires: the combination
// pressed reaches the recorder instead of opening the prompt window. The pause lasts only while
// window "main" has the focus, so a page that goes away mid-recording cannot leave it behind.
#include "base/page_window.hpp"
#include "base/result.hpp"
#include "framework/app.hpp"

namespace mq {

// Pauses the global shortcuts if window "main" has the focus now; without the focus nothing
// changes, and the answer is still success.
Result<void> pause_shortcuts_command(const AppHandle& app);
Result<void> resume_shortcuts_command(const AppHandle& app);

// Ends the pause when window "main" loses the focus, is asked to close or loads its page again.
void resume_shortcuts_on_window_event(const AppHandle& app, const PageWindow& window, const WindowEvent& event);

}  // namespace mq
