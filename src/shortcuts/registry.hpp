#pragma once
// What the program believes it has registered with the global-shortcut service: the universal
// shortcut and one shortcut per prompt, each half behind its own lock (never both held).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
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

// Counts the changes the commands made to one half of the record. A refresh notes the count
// when it clears the half; a change counted after that is the user's newer setting, which wins
// over what the refresh read from a store the page had not written yet.
struct CommandChanges {
    std::uint64_t count = 0;
    std::uint64_t note() { return ++count; }
};

struct GlobalShortcut {
    // Set only once the service accepted the shortcut.
    std::optional<std::string> text;
    // Every command that changed `text`.
    CommandChanges commands;
};

struct PromptShortcuts {
    PromptShortcutMap entries;
    CommandChanges commands;
    // The count at each prompt's latest change by a command (set, replaced or cleared). Only what
    // changed since the oldest running refresh cleared the half is needed, so a refresh that runs
    // alone forgets the rest.
    std::unordered_map<std::string, std::uint64_t> changed_by_command;
    void note_command(const std::string& prompt_id) { changed_by_command[prompt_id] = commands.note(); }
};

// Counts the refreshes under way: while one runs, the record is half cleared. Whoever reads the
// record as a whole waits for none to run; refreshes may still overlap one another.
class RefreshActivity {
public:
    void begin();
    void end();
    // Runs `read` once no refresh runs, or once `bound` has passed with refreshes still running;
    // no refresh begins meanwhile.
    void when_idle(std::chrono::milliseconds bound, const std::function<void()>& read);
    // Whether the caller's refresh is the only one under way.
    bool alone();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;  // guarded by mutex_
};

struct ShortcutRegistry {
    RefreshActivity refreshes;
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
