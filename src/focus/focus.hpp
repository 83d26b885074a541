#pragma once
// Gives the foreground back to the window that was in front before the prompt window opened.
#include <chrono>
#include <memory>
#include <optional>

#include "focus/previous_focus.hpp"
#include "framework/command_invocation.hpp"
#include "base/result.hpp"
#include "platform/foreground.hpp"

namespace mq {

// How long the window system gets to hand the focus to an activated window. Window managers
// answer activation asynchronously, and a slow one (under load) takes far longer than usual.
inline constexpr std::chrono::milliseconds kFocusWaitLimit{500};
// How often the active window is asked meanwhile.
inline constexpr std::chrono::milliseconds kFocusPollInterval{2};

// Polls the active window until it is `window`; false when it was not within `limit`.
bool wait_for_focus(ForegroundWindows& foreground, NativeWindowId window,
                    std::chrono::milliseconds limit = kFocusWaitLimit);

// Activates `saved` and waits until it has the focus (bounded by kFocusWaitLimit). A refused
// activation, a window that has gone or a focus that never arrives is no failure here: whoever
// acts on the focus next checks it. Fails at once, without a wait, when nothing is saved.
Result<void> focus_previous_window(ForegroundWindows& foreground, std::optional<NativeWindowId> saved);

// Restores the window saved in `state`; the slot keeps its value. A missing state fails with
// "Failed to access app state".
Result<void> restore_previous_focus(const std::shared_ptr<const PreviousFocus>& state,
                                    ForegroundWindows& foreground);

// The command: the same with the application's PreviousFocus and foreground service.
Result<void> restore_previous_focus(const AppHandle& app);

}  // namespace mq
