#pragma once
// The one-time registration of the stored shortcuts during setup.
#include <memory>

#include "framework/app.hpp"
#include "shortcuts/registry.hpp"

namespace mq {

// Registers the stored universal shortcut and every stored prompt shortcut, printing a line for
// each success and failure, and answers the filled registry for the setup step to hand to the
// application object. Never fails: every failure is printed and passed over.
std::shared_ptr<ShortcutRegistry> register_startup_shortcuts(const AppHandle& app);

}  // namespace mq
