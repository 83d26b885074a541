#pragma once
#include "framework/app.hpp"

namespace mq {

// Registers every stored shortcut again; started whenever window "main" gains the focus.
void refresh_shortcuts_on_focus(const AppHandle& app);

}  // namespace mq
