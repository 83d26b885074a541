#pragma once
// Window "prompt": made once, hidden; placed again and shown at every opening.
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "base/result.hpp"

namespace mq {

WindowConfig prompt_window_config(const std::string& page);
// Builds window "prompt" for `page` ("prompt.html"), configures it and hides it.
Result<std::shared_ptr<PageWindow>> create_prompt_window(const AppHandle& app, const std::string& page);
// Places the window in the middle of the work area under the pointer, shows it, focuses it.
Result<void> present_prompt_window(PageWindow& window, const AppHandle& app);
// No decorations, rounded corners, centred on the work area of the monitor under the pointer.
// (The name and its failure line are shared with the Windows backend, where this is Win32 work.)
Result<void> configure_prompt_window_for_windows(PageWindow& window);

}  // namespace mq
