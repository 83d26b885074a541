#include <gtest/gtest.h>

#include "prompts/stored.hpp"
#include "shortcuts/registry.hpp"
#include "support.hpp"

namespace mq {
namespace {

using test::capture_output;

class LoadersTest : public test::ShortcutsTest {};

TEST(Blank, OnlyUnicodeWhiteSpaceIsBlank) {
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank(" \t\r\n\v\f"));
    EXPECT_TRUE(is_blank("\u00a0\u2003\u3000\u2028\u0085"));
    EXPECT_FALSE(is_blank(" K "));
    EXPECT_FALSE(is_blank("\u200b"));  // zero-width space is not white space
    EXPECT_FALSE(is_blank(std::string("\xc2", 1)));
}

TEST_F(LoadersTest, GlobalShortcutThatIsMissingOrNotUsableIsNoneWithoutALine) {
    EXPECT_EQ(capture_output([&] { EXPECT_EQ(load_global_shortcut(app), std::nullopt); }).err, "");
    for (const Json& value : {Json(""), Json("   "), Json("\u00a0\t"), Json(nullptr), Json(5), Json::array({"Alt+K"})}) {
        set_global_store(value);
        auto printed = capture_output([&] { EXPECT_EQ(load_global_shortcut(app), std::nullopt) << value.dump(); });
        EXPECT_EQ(printed.out + printed.err, "") << value.dump();
    }
}

TEST_F(LoadersTest, GlobalShortcutKeepsItsBlanks) {
    set_global_store("  Alt+Space ");
    EXPECT_EQ(load_global_shortcut(app), "  Alt+Space ");
}

TEST_F(LoadersTest, PromptShortcutsSkipMalformedElementsAndTheLastOfAnIdentifierWins) {
    set_prompts_store(Json::parse(R"([
        "not an object",
        {"id": 7, "shortcut": "Alt+1"},
        {"shortcut": "Alt+2"},
        {"id": "null-shortcut", "shortcut": null},
        {"id": "no-shortcut"},
        {"id": "blank", "shortcut": " \u00a0 "},
        {"id": "numeric-shortcut", "shortcut": 3},
        {"id": "flag-text", "shortcut": "Alt+F", "useSelectedText": "false"},
        {"id": "flag-null", "shortcut": "Alt+N", "useSelectedText": null},
        {"id": "no-capture", "shortcut": " Alt+C ", "useSelectedText": false},
        {"id": "twice", "shortcut": "Alt+T", "useSelectedText": true},
        {"id": "twice", "shortcut": "Alt+U", "useSelectedText": false},
        {"id": "Twice", "shortcut": "Alt+V"}
    ])"));
    const PromptShortcutMap expected{
        {"flag-text", {"Alt+F", true, false}},     {"flag-null", {"Alt+N", true, false}},
        {"no-capture", {" Alt+C ", false, false}}, {"twice", {"Alt+U", false, false}},
        {"Twice", {"Alt+V", true, false}},
    };
    auto printed = capture_output([&] { EXPECT_EQ(load_prompt_shortcuts(app), expected); });
    EXPECT_EQ(printed.out + printed.err, "");
}

// The menu and the shortcuts read one list on one rule; they differ only in the member each one
// needs, and a repeated identifier is two menu entries but one shortcut, the last.
TEST_F(LoadersTest, MenuAndShortcutsTakeWhatEachNeedsFromTheSameList) {
    struct Case {
        std::string prompts;
        std::vector<PromptMenuItem> menu;
        PromptShortcutMap shortcuts;
    };
    const std::vector<Case> cases{
        {R"([{"id":"a","name":"A","shortcut":"Alt+A"}])", {{"a", "A", true}}, {{"a", {"Alt+A", true, false}}}},
        {R"([{"id":"a","shortcut":"Alt+A","useSelectedText":false}])", {}, {{"a", {"Alt+A", false, false}}}},
        {R"([{"id":"a","name":7,"shortcut":"Alt+A"}])", {}, {{"a", {"Alt+A", true, false}}}},
        {R"([{"id":"a","name":"A"}])", {{"a", "A", true}}, {}},
        {R"([{"id":"a","name":"A","shortcut":" \t"}])", {{"a", "A", true}}, {}},
        {R"([{"id":"a","name":"A","shortcut":null,"useSelectedText":false}])", {{"a", "A", false}}, {}},
        {R"([{"id":5,"name":"A","shortcut":"Alt+A"}, {"name":"B","shortcut":"Alt+B"}])", {}, {}},
        {R"([{"id":"a","name":"A","shortcut":"Alt+A"}, {"id":"a","name":"B","shortcut":"Alt+B","useSelectedText":false}])",
         {{"a", "A", true}, {"a", "B", false}},
         {{"a", {"Alt+B", false, false}}}},
        {R"([{"id":"a","name":"A","shortcut":"Alt+A"}, {"id":"a","name":"B"}])",
         {{"a", "A", true}, {"a", "B", true}},
         {{"a", {"Alt+A", true, false}}}},
    };
    for (const auto& c : cases) {
        set_prompts_store(Json::parse(c.prompts));
        std::vector<PromptMenuItem> menu;
        PromptShortcutMap shortcuts;
        auto printed = capture_output([&] {
            menu = load_prompts(app);
            shortcuts = load_prompt_shortcuts(app);
        });
        EXPECT_EQ(menu, c.menu) << c.prompts;
        EXPECT_EQ(shortcuts, c.shortcuts) << c.prompts;
        EXPECT_EQ(printed.out + printed.err, "") << c.prompts;
    }
}

TEST_F(LoadersTest, PromptListThatIsNotAnArrayIsEmpty) {
    for (const Json& value : {Json::object({{"id", "a"}, {"shortcut", "Alt+A"}}), Json("x"), Json(nullptr)}) {
        set_prompts_store(value);
        auto printed = capture_output([&] { EXPECT_TRUE(load_prompt_shortcuts(app).empty()) << value.dump(); });
        EXPECT_EQ(printed.out + printed.err, "");
    }
}

TEST_F(LoadersTest, AStoreThatCannotBeOpenedIsPrintedAndGivesNothing) {
    build_app(hotkeys, false);
    auto printed = capture_output([&] {
        EXPECT_EQ(load_global_shortcut(app), std::nullopt);
        EXPECT_TRUE(load_prompt_shortcuts(app).empty());
    });
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err,
              "Failed to load global shortcut store: the store service is not registered\n"
              "Failed to load prompts store: the store service is not registered\n");
}

}  // namespace
}  // namespace mq
