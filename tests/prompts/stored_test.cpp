#include "prompts/stored.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/services/store.hpp"
#include "platform/fake/fake_main_loop.hpp"
#include "scratch_folder.hpp"

namespace mq {
namespace {

struct ElementCase {
    std::string json;
    std::optional<StoredPrompt> expected;  // none: the element is skipped
};

TEST(StoredPrompts, EachElementIsReadOnTheSameRule) {
    const std::vector<ElementCase> cases{
        {R"("not an object")", std::nullopt},
        {R"(["a","A"])", std::nullopt},
        {R"({"name":"A","shortcut":"Alt+A"})", std::nullopt},
        {R"({"id":7,"name":"A"})", std::nullopt},
        {R"({"id":null,"name":"A"})", std::nullopt},
        {R"({"id":"a"})", StoredPrompt{"a", std::nullopt, std::nullopt, true}},
        {R"({"id":"a","name":"A","shortcut":"Alt+A"})", StoredPrompt{"a", "A", "Alt+A", true}},
        {R"({"id":"a","name":5,"shortcut":null})", StoredPrompt{"a", std::nullopt, std::nullopt, true}},
        {R"({"id":"","name":"","shortcut":" "})", StoredPrompt{"", "", " ", true}},
        {R"({"id":" a ","name":" A ","shortcut":" Alt+A "})", StoredPrompt{" a ", " A ", " Alt+A ", true}},
        {R"({"id":"a","useSelectedText":false})", StoredPrompt{"a", std::nullopt, std::nullopt, false}},
        {R"({"id":"a","useSelectedText":true})", StoredPrompt{"a", std::nullopt, std::nullopt, true}},
        {R"({"id":"a","useSelectedText":"false"})", StoredPrompt{"a", std::nullopt, std::nullopt, true}},
        {R"({"id":"a","useSelectedText":0})", StoredPrompt{"a", std::nullopt, std::nullopt, true}},
        {R"({"id":"a","useSelectedText":null})", StoredPrompt{"a", std::nullopt, std::nullopt, true}},
        {R"({"ID":"a","Name":"A"})", std::nullopt},
        {R"({"id":"a","use_selected_text":false,"prompt":"x","order":1})", StoredPrompt{"a", std::nullopt, std::nullopt, true}},
    };
    for (const auto& c : cases) {
        auto read = read_stored_prompts(Json::array({Json::parse(c.json)}));
        const std::vector<StoredPrompt> expected = c.expected ? std::vector{*c.expected} : std::vector<StoredPrompt>{};
        EXPECT_EQ(read, expected) << c.json;
    }
}

TEST(StoredPrompts, AListThatIsNotAnArrayIsEmpty) {
    for (const char* not_a_list : {R"({"id":"a","name":"A"})", R"("x")", "null", "3"}) {
        EXPECT_TRUE(read_stored_prompts(Json::parse(not_a_list)).empty()) << not_a_list;
    }
}

TEST(StoredPrompts, MenuListKeepsNamedPromptsInStoredOrderWithRepeats) {
    auto items = prompt_menu_items(read_stored_prompts(Json::parse(
        R"([{"id":"a","name":"A"}, 7, {"id":"b"}, {"id":"c","name":"C","useSelectedText":false},
            {"id":"d","name":"D","useSelectedText":"no"}, {"id":"","name":""}, {"id":"a","name":"A2"}])")));
    const std::vector<PromptMenuItem> expected{
        {"a", "A", true}, {"c", "C", false}, {"d", "D", true}, {"", "", true}, {"a", "A2", true}};
    EXPECT_EQ(items, expected);
}

class LoadPromptsTest : public ::testing::Test {
protected:
    void TearDown() override { app.reset(); }

    void build_app(bool with_store) {
        Platform platform;
        platform.loop = std::make_shared<fake::FakeMainLoop>();
        std::vector<std::unique_ptr<Service>> services;
        if (with_store) services.push_back(std::make_unique<StoreService>(folder_.path));
        app = std::make_shared<App>(context::AppContext{}, std::move(platform), std::move(services), App::Hooks{});
        ASSERT_TRUE(app->init_services().ok());
    }

    AppHandle app;

private:
    test::ScratchFolder folder_{"mq-prompts"};
};

TEST_F(LoadPromptsTest, ReadsTheSharedPromptsStore) {
    build_app(true);
    EXPECT_TRUE(load_prompts(app).empty());  // no file yet
    auto store = app->service_as<StoreService>("store")->open(kPromptsStore);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store.value()->set("prompts", Json::parse(R"([{"id":"x","name":"Fix","shortcut":"Alt+K"}])")));
    EXPECT_EQ(load_prompts(app), (std::vector<PromptMenuItem>{{"x", "Fix", true}}));
}

TEST_F(LoadPromptsTest, AStoreThatCannotBeOpenedIsPrintedAndGivesNothing) {
    build_app(false);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(load_prompts(app).empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to load prompts store: the store service is not registered\n");
}

}  // namespace
}  // namespace mq
