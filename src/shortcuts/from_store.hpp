#pragma once
// Registering the shortcuts the stores hold, shared by the start-up and the refresh, which word
// their lines differently. Neither step fails: every failure is printed and passed over.
#include <functional>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "shortcuts/registry.hpp"

namespace mq {

// The lines of a text that does not parse (both are needed) and of a registration that succeeded
// (one left empty is not printed). The service's refusals read the same for every caller.
struct RegistrationLines {
    std::function<std::string(const std::string& text, const std::string& error)> global_unparsed;
    std::function<std::string(const std::string& text)> global_registered;
    std::function<std::string(const std::string& id, const std::string& text, const std::string& error)> prompt_unparsed;
    std::function<std::string(const std::string& id, const std::string& text)> prompt_registered;
};

// The stored universal shortcut's text as stored, once it is registered with a new handler; none
// when the store holds none or it did not register.
std::optional<std::string> register_stored_global(const AppHandle& app, const RegistrationLines& lines);

// Every stored prompt shortcut, each registered with a new handler; entries that did not parse
// or register are kept, not marked registered. Touches no registry lock.
PromptShortcutMap register_stored_prompts(const AppHandle& app, const RegistrationLines& lines);

}  // namespace mq
