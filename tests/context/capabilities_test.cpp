#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "context/capabilities.hpp"

namespace {

using mq::context::capability_table;
using mq::context::CapabilityTable;
using mq::context::CommandGrants;
using mq::context::glob_match;
using mq::context::Grant;

std::optional<std::string> refusal(const std::string& command) {
    return "Command " + command + " not allowed by ACL";
}

TEST(CapabilityTable, DecidesPerWindow) {
    struct Case {
        const char* command;
        bool main;
        bool prompt;
    };
    const Case cases[] = {
        {"plugin:autostart|enable", true, false},
        {"plugin:autostart|disable", true, false},
        {"plugin:autostart|is_enabled", true, false},
        {"plugin:updater|check", true, true},
        {"plugin:updater|download_and_install", true, true},
        {"plugin:keyring|get_password", true, true},
        {"plugin:keyring|set_password", true, true},
        {"plugin:store|get", true, true},
        {"plugin:event|listen", true, true},
        {"plugin:app|version", true, true},
        {"plugin:app|app_hide", true, true},
        {"plugin:window|hide", true, true},
        {"plugin:window|start_dragging", true, true},
        {"plugin:window|inner_size", true, true},
        {"plugin:opener|open_url", true, true},
        {"plugin:clipboard-manager|read_text", true, true},
        {"plugin:global-shortcut|register", true, true},
        {"plugin:macos-permissions|check_accessibility_permission", true, true},
        {"plugin:window|show", false, false},
        {"plugin:window|set_focus", false, false},
        {"plugin:window|set_size", false, false},
        {"plugin:os|hostname", false, false},
        {"plugin:clipboard-manager|read_image", false, false},
        {"plugin:clipboard-manager|write_image", false, false},
        {"plugin:opener|open_path", false, false},
        {"plugin:global-shortcut|register_all", false, false},
        {"plugin:global-shortcut|unregister_all", false, false},
        {"plugin:nothing|at_all", false, false},
        {"plugin:autostart|enable ", false, false},
        {"plugin:autostart", false, false},
        {"", false, false},
    };
    const CapabilityTable& table = capability_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(table.check(c.command, "main"), c.main ? std::nullopt : refusal(c.command));
        EXPECT_EQ(table.check(c.command, "prompt"), c.prompt ? std::nullopt : refusal(c.command));
    }
}

TEST(CapabilityTable, AnyOtherLabelGetsNothing) {
    const CapabilityTable& table = capability_table();
    for (const char* label : {"other", "", "Main", "main ", "mainx", "prompt2", "*"}) {
        SCOPED_TRACE(label);
        for (const CommandGrants& entry : table.allowed()) {
            const std::string command(entry.command);
            EXPECT_EQ(table.check(command, label), refusal(command));
        }
    }
}

TEST(CapabilityTable, HoldsTheResolvedGrants) {
    const CapabilityTable& table = capability_table();
    ASSERT_EQ(table.allowed().size(), 149u);
    EXPECT_TRUE(table.denied().empty());
    EXPECT_TRUE(std::is_sorted(table.allowed().begin(), table.allowed().end(),
                               [](const CommandGrants& a, const CommandGrants& b) { return a.command < b.command; }));
    EXPECT_EQ(std::adjacent_find(table.allowed().begin(), table.allowed().end(),
                                 [](const CommandGrants& a, const CommandGrants& b) { return a.command == b.command; }),
              table.allowed().end());

    const std::vector<std::string_view> both = {"main", "prompt"};
    const std::vector<std::string_view> main_only = {"main"};
    using Grants = std::vector<std::vector<std::string_view>>;
    auto grants_of = [&](std::string_view command) {
        Grants out;
        for (const CommandGrants& entry : table.allowed())
            if (entry.command == command)
                for (const Grant& grant : entry.grants) out.emplace_back(grant.windows.begin(), grant.windows.end());
        return out;
    };
    std::size_t main_only_keys = 0;
    for (const CommandGrants& entry : table.allowed()) {
        SCOPED_TRACE(entry.command);
        EXPECT_TRUE(entry.command.starts_with("plugin:"));
        ASSERT_FALSE(entry.grants.empty());
        for (const Grant& grant : entry.grants) {
            const std::vector<std::string_view> windows(grant.windows.begin(), grant.windows.end());
            EXPECT_TRUE(windows == both || windows == main_only);
        }
        if (grants_of(entry.command) == Grants{main_only}) ++main_only_keys;
    }
    EXPECT_EQ(main_only_keys, 3u);  // launch at login

    // Repeated grants, as the capability files name these commands twice.
    EXPECT_EQ(grants_of("plugin:event|emit"), (Grants{both, both}));
    EXPECT_EQ(grants_of("plugin:event|listen"), (Grants{both, both}));
    EXPECT_EQ(grants_of("plugin:event|unlisten"), (Grants{both}));
    EXPECT_EQ(grants_of("plugin:updater|check"), (Grants{both, both, main_only}));
    for (const char* command : {"plugin:updater|download", "plugin:updater|download_and_install", "plugin:updater|install"})
        EXPECT_EQ(grants_of(command), (Grants{both, main_only})) << command;
}

TEST(CapabilityTable, OpenerScope) {
    const CapabilityTable& table = capability_table();
    const std::vector<std::string_view> patterns(table.opener_urls().begin(), table.opener_urls().end());
    EXPECT_EQ(patterns, (std::vector<std::string_view>{"mailto:*", "tel:*", "http://*", "https://*"}));

    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://platform.example/api-keys", true}, {"http://127.0.0.1:8080/", true}, {"https://", true},
        {"mailto:someone@example.test", true},      {"tel:+15550100", true},         {"file:///x", false},
        {"file:///etc/passwd", false},              {"javascript:alert(1)", false},  {"ftp://example.test", false},
        {"HTTPS://example.test", false},            {" https://example.test", false}, {"https:example.test", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(table.opener_allows(c.url), c.allowed) << c.url;
}

TEST(CapabilityTable, DeniedGrantsWin) {
    static constexpr std::string_view any[] = {"*"};
    static constexpr std::string_view prompt[] = {"prompt"};
    static constexpr Grant allow_any[] = {{any}};
    static constexpr Grant deny_prompt[] = {{prompt}};
    static constexpr CommandGrants allowed[] = {{"plugin:a|x", allow_any}, {"plugin:b|y", allow_any}};
    static constexpr CommandGrants denied[] = {{"plugin:a|x", deny_prompt}};
    const CapabilityTable table(allowed, {}, denied);
    EXPECT_EQ(table.check("plugin:a|x", "main"), std::nullopt);
    EXPECT_EQ(table.check("plugin:a|x", "prompt"), refusal("plugin:a|x"));
    EXPECT_EQ(table.check("plugin:b|y", "prompt"), std::nullopt);
    EXPECT_FALSE(table.opener_allows("https://example.test"));
}

TEST(GlobMatch, StarStandsForAnyText) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"main", "main", true},     {"main", "mai", false},       {"main", "mainx", false},
        {"main", "", false},        {"", "", true},               {"", "x", false},
        {"*", "", true},            {"*", "anything", true},      {"main*", "main", true},
        {"main*", "main-2", true},  {"main*", "mai", false},      {"*-window", "a-window", true},
        {"*-window", "window", false}, {"a*b*c", "abc", true},    {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false}, {"a*b", "abab", true},        {"a**b", "ab", true},
        {"https://*", "https://a/b*c", true}, {"?", "x", false},  {"?", "?", true},
    };
    for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}

}  // namespace
