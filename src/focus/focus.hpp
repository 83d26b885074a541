#pragma once
// Gives the foreground back to the window that was in front before the prompt window opened.
#include <chrono>
#include <memory>
#include <optional>

#include "focus/previous_focus.hpp"
#include "framework/command_invocation.hpp"
#include "framework/result.hpp"
#include "platform/foreground.hpp"

namespace mq {

// Time the window system gets to move the focus before the caller goes on (a paste follows).
inline constexpr std::chrono::milliseconds kFocusSettleDelay{30};

// Activates `saved` and waits kFocusSettleDelay. A refused activation or a window that has gone
// is no failure: the wait still happens. Fails at once, without a wait, when nothing is saved.
Result<void> focus_previous_window(ForegroundWindows& foreground, std::optional<NativeWindowId> saved);

// Restores the window saved in `state`; the slot keeps its value. A missing state fails with
// "Failed to access app state".
Result<void> restore_previous_focus(const std::shared_ptr<const PreviousFocus>& state,
                                    ForegroundWindows& foreground);

// The command: the same with the application's PreviousFocus and foreground service.
Result<void> restore_previous_focus(const AppHandle& app);

}  // namespace mq
