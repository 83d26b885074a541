#pragma once
// What the program believes it has registered with the global-shortcut service: the universal
// shortcut and one shortcut per prompt, each half behind its own lock (never both held).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/app.hpp"
#include "shortcuts/guarded.hpp"

namespace mq {

struct PromptShortcut {
    std::string shortcut;  // accelerator text as recorded
    bool use_selected_text = true;
    // Whether this entry's combination is held by our handler for this prompt. Entries whose
    // text did not parse or that the service refused are kept too, and must never unregister
    // a combination that some other holder owns.
    bool registered = false;
    bool operator==(const PromptShortcut&) const = default;
};

using PromptShortcutMap = std::unordered_map<std::string, PromptShortcut>;

struct GlobalShortcut {
    // Set only once the service accepted the shortcut.
    std::optional<std::string> text;
};

struct PromptShortcuts {
    PromptShortcutMap entries;
};

struct ShortcutRegistry {
    // Held by every command and refresh for its whole run, taken before either half: a refresh
    // clears the record before it registers from the stores again, so a command in between would
    // be undone by it or undo it, whatever the order the page's and the refresh's steps take.
    // The event-loop thread never takes it, so the service's work there cannot wait on it.
    std::timed_mutex operations;
    Guarded<GlobalShortcut> global;
    Guarded<PromptShortcuts> prompt_shortcuts;
};

// True when nothing but Unicode white space is left of `text`.
bool is_blank(std::string_view text);

// The universal shortcut from "global-shortcut.json", key "shortcut", untrimmed; none when it is
// absent, not a string or blank. A store that cannot be opened is printed and gives none.
std::optional<std::string> load_global_shortcut(const AppHandle& app);

// Every prompt's shortcut from the stored prompt list (prompts/stored.hpp); a prompt without a
// shortcut or with a blank one is skipped silently, a repeated identifier keeps its last element.
// A store that cannot be opened is printed and gives an empty map. No entry is marked registered.
PromptShortcutMap load_prompt_shortcuts(const AppHandle& app);

}  // namespace mq
