#include "context/capabilities.hpp"

#include <algorithm>

#include "context/generated.hpp"

namespace mq::context {

namespace {

// Whether a grant of `command` in the ordered `table` names a pattern matching `label`.
bool granted(std::span<const CommandGrants> table, std::string_view command, std::string_view label) {
    const auto it = std::lower_bound(table.begin(), table.end(), command,
                                     [](const CommandGrants& entry, std::string_view key) { return entry.command < key; });
    if (it == table.end() || it->command != command) return false;
    return std::any_of(it->grants.begin(), it->grants.end(), [label](const Grant& grant) {
        return std::any_of(grant.windows.begin(), grant.windows.end(),
                           [label](std::string_view pattern) { return glob_match(pattern, label); });
    });
}

}  // namespace

std::optional<std::string> CapabilityTable::check(std::string_view command, std::string_view label) const {
    if (!granted(denied_, command, label) && granted(allowed_, command, label)) return std::nullopt;
    std::string refusal = "Command ";
    refusal += command;
    refusal += " not allowed by ACL";
    return refusal;
}

bool CapabilityTable::opener_allows(std::string_view url) const {
    return std::any_of(opener_urls_.begin(), opener_urls_.end(),
                       [url](std::string_view pattern) { return glob_match(pattern, url); });
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Greedy matching that backtracks only to the last "*": linear in practice, no recursion.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

const CapabilityTable& capability_table() {
    static const CapabilityTable table(generated::allowed_commands, generated::opener_urls, generated::denied_commands);
    return table;
}

}  // namespace mq::context
