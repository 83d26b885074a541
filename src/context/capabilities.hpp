#pragma once
// Which window may invoke which platform command, resolved at build time.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mq::context {

// Every grant is for the program's own embedded pages; no grant reaches remote content.
struct Grant {
    std::span<const std::string_view> windows;  // glob patterns of window labels
};

struct CommandGrants {
    std::string_view command;  // "plugin:<service>|<command>"
    std::span<const Grant> grants;
};

class CapabilityTable {
public:
    // `allowed` and `denied` are ordered by command bytes.
    CapabilityTable(std::span<const CommandGrants> allowed, std::span<const std::string_view> opener_urls,
                    std::span<const CommandGrants> denied = {})
        : allowed_(allowed), denied_(denied), opener_urls_(opener_urls) {}

    // Nothing when window `label` may invoke `command`; else "Command <command> not allowed by ACL".
    std::optional<std::string> check(std::string_view command, std::string_view label) const;
    // Whether `url` matches one of the opener's address patterns ("https://*", ...).
    bool opener_allows(std::string_view url) const;
    std::span<const CommandGrants> allowed() const { return allowed_; }
    std::span<const CommandGrants> denied() const { return denied_; }
    std::span<const std::string_view> opener_urls() const { return opener_urls_; }

private:
    std::span<const CommandGrants> allowed_;
    std::span<const CommandGrants> denied_;
    std::span<const std::string_view> opener_urls_;
};

const CapabilityTable& capability_table();

// Glob match where "*" stands for any text (also none); every other character stands for itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace mq::context
