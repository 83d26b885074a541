#include "prompts/records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mq {
namespace {

struct ReadCase {
    std::string json;
    std::string expected;  // "id|name|flag" or the error text
};

std::string describe(const Result<PromptMenuItem>& item) {
    if (!item) return item.error();
    return item.value().id + "|" + item.value().name + "|" + (item.value().use_selected_text ? "true" : "false");
}

std::string describe(const Result<PromptContext>& context) {
    if (!context) return context.error();
    return context.value().prompt_id + "|" + (context.value().use_selected_text ? "true" : "false");
}

TEST(PromptRecords, MenuItemReaderAcceptsObjectAndPositionalForms) {
    const std::vector<ReadCase> cases{
        {R"({"id":"a","name":"A"})", "a|A|true"},
        {R"({"id":"a","name":"A","use_selected_text":false,"other":1})", "a|A|false"},
        {R"({"id":"a"})", "missing field `name`"},
        {R"({})", "missing field `id`"},
        {R"({"id":5,"name":"A"})", "invalid type: integer `5`, expected a string"},
        {R"({"id":"a","name":"A","use_selected_text":"no"})", "invalid type: string \"no\", expected a boolean"},
        {R"(["a","A"])", "a|A|true"},
        {R"(["a","A",false])", "a|A|false"},
        {R"(["a"])", "invalid length 1, expected struct PromptMenuItem with 3 elements"},
        {R"([])", "invalid length 0, expected struct PromptMenuItem with 3 elements"},
        {R"(["a","A",false,1])", "invalid length 4, expected fewer elements in array"},
        {R"(null)", "invalid type: null, expected struct PromptMenuItem"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(read_prompt_menu_item(Json::parse(c.json))), c.expected) << c.json;
}

TEST(PromptRecords, ContextReaderAcceptsObjectAndPositionalForms) {
    const std::vector<ReadCase> cases{
        {R"({"prompt_id":"p","extra":1})", "p|true"},
        {R"({"prompt_id":"p","use_selected_text":false})", "p|false"},
        {R"({"use_selected_text":false})", "missing field `prompt_id`"},
        {R"(["p"])", "p|true"},
        {R"([])", "invalid length 0, expected struct PromptContext with 2 elements"},
        {R"(["p",true,3])", "invalid length 3, expected fewer elements in array"},
        {R"("p")", "invalid type: string \"p\", expected struct PromptContext"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(read_prompt_context(Json::parse(c.json))), c.expected) << c.json;
}

TEST(PromptRecords, ListReaderFailsWholeOnTheFirstBadElement) {
    auto list = read_prompt_menu_items(Json::parse(R"([{"id":"a","name":"A"},{"id":"b"}])"));
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), "missing field `name`");
    EXPECT_EQ(read_prompt_menu_items(Json::parse("{}")).error(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace mq
