#include <gtest/gtest.h>

#include "shortcuts/startup.hpp"
#include "support.hpp"

namespace mq {
namespace {

using test::capture_output;
using test::combo;
using test::parse_error;
using test::sorted_lines;

class StartupTest : public test::ShortcutsTest {
protected:
    test::Printed start() {
        return capture_output([&] { app->manage(register_startup_shortcuts(app)); });
    }
};

TEST_F(StartupTest, WithoutStoresNothingIsRegisteredOrPrinted) {
    auto printed = start();
    EXPECT_EQ(printed.out + printed.err, "");
    EXPECT_EQ(recorded_global(), std::nullopt);
    EXPECT_TRUE(recorded_prompts().empty());
    EXPECT_TRUE(registered().empty());
}

TEST_F(StartupTest, RegistersTheStoredShortcutsAndKeepsTheFailedPromptEntries) {
    set_global_store("CommandOrControl+Shift+K");
    set_prompts_store(Json::parse(R"([
        {"id": "a", "shortcut": "Alt+A", "useSelectedText": false},
        {"id": "b", "shortcut": "K+Shift"},
        {"id": "c", "shortcut": "Control+Shift+K"},
        {"id": "d", "shortcut": "  alt+digit7 "}
    ])"));
    auto printed = start();

    EXPECT_EQ(sorted_lines(printed.out), (std::vector<std::string>{
                                             "Registered global shortcut: CommandOrControl+Shift+K",
                                             "Registered prompt shortcut:   alt+digit7  for prompt: d",
                                             "Registered prompt shortcut: Alt+A for prompt: a",
                                         }));
    // The universal shortcut is registered first, so the prompt sharing its combination loses.
    EXPECT_EQ(sorted_lines(printed.err),
              (std::vector<std::string>{
                  "Failed to parse prompt shortcut 'K+Shift' for 'b': " + parse_error("K+Shift"),
                  "Failed to register prompt shortcut for 'c': shift+control+KeyK is already registered",
              }));
    EXPECT_EQ(recorded_global(), "CommandOrControl+Shift+K");
    const PromptShortcutMap expected{
        {"a", {"Alt+A", false, true}},
        {"b", {"K+Shift", true, false}},
        {"c", {"Control+Shift+K", true, false}},
        {"d", {"  alt+digit7 ", true, true}},
    };
    EXPECT_EQ(recorded_prompts(), expected);
    EXPECT_EQ(registered().size(), 3u);
    EXPECT_TRUE(hotkeys->is_registered(combo("Shift+Control+K")));
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+A")));
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+7")));
}

TEST_F(StartupTest, UniversalShortcutFailuresLeaveNothingRecorded) {
    struct Case {
        const char* stored;
        bool held_elsewhere;
        std::string line;
    };
    const Case cases[] = {
        {"CommandOrControl+", false, "Failed to parse global shortcut 'CommandOrControl+': " + parse_error("CommandOrControl+")},
        {"Alt+Space", true, "Failed to register global shortcut: alt+Space is already registered by another program"},
    };
    for (const auto& c : cases) {
        build_app(hotkeys);
        set_global_store(c.stored);
        if (c.held_elsewhere) hotkeys->hold_elsewhere(combo(c.stored));
        auto printed = start();
        EXPECT_EQ(printed.out, "") << c.stored;
        EXPECT_EQ(printed.err, c.line + "\n") << c.stored;
        EXPECT_EQ(recorded_global(), std::nullopt) << c.stored;
    }
    EXPECT_TRUE(registered().empty());
}

TEST_F(StartupTest, TwoPromptsWithOneCombinationBothStayRecordedAndOneHoldsIt) {
    set_prompts_store(Json::parse(R"([{"id": "x", "shortcut": "Alt+Q"}, {"id": "y", "shortcut": "alt+keyq"}])"));
    auto printed = start();
    EXPECT_EQ(sorted_lines(printed.err).size(), 1u);
    auto prompts = recorded_prompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts["x"].registered, prompts["y"].registered);
    EXPECT_EQ(registered(), std::vector<KeyCombo>{combo("Alt+Q")});
}

}  // namespace
}  // namespace mq
