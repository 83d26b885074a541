#pragma once
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace mq {

// A second start of the program handed over: ask window "main" for the focus, ignore the rest.
void handle_second_instance(const AppHandle& app, std::vector<std::string> args, std::string cwd);
// Close requests of "main" and "prompt" hide them; "main" gaining the focus refreshes shortcuts.
void handle_window_event(const AppHandle& app, PageWindow& window, WindowEvent& event);

}  // namespace mq
