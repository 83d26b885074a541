// The native end of the page bridge on the scripted platform: every call a page makes is answered
// exactly once, whatever the message or the command does, and answers reach the page as batches.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

#include "framework/app.hpp"
#include "framework/page_message.hpp"
#include "platform/fake/fake_platform.hpp"

namespace mq {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class PageBridgeTest : public ::testing::Test {
protected:
    PageBridgeTest() : fakes_(std::filesystem::temp_directory_path()) {}

    void SetUp() override {
        App::Hooks hooks;
        hooks.command = [this](CommandInvocation invocation) {
            const std::string name = invocation.name();
            if (name == "echo") {
                invocation.resolve(invocation.args());
            } else if (name == "drop") {
                // Taken, then let go without an answer.
            } else if (name == "throw") {
                app_->spawn([invocation] { throw std::runtime_error("broken " + invocation.name()); });
            } else {
                return false;
            }
            return true;
        };
        app_ = std::make_shared<App>(context::AppContext{}, fakes_.platform(), std::vector<std::unique_ptr<Service>>{},
                                     std::move(hooks));
        WindowConfig config;
        config.label = "main";
        ASSERT_TRUE(app_->create_window(config));
        window_ = fakes_.windows->window("main");
    }

    void TearDown() override {
        for (int i = 0; i < 500 && app_->tasks().running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The page's view of the answer to call `id`: [ok, value], or null when none came.
    Json answer_to(std::uint64_t id) {
        std::string found = window_->wait_for_message("[\"reply\"," + std::to_string(id) + ",");
        if (found.empty()) return nullptr;
        Json reply = Json::parse(found);
        return Json::array({reply[2], reply[3]});
    }

    fake::FakePlatform fakes_;
    AppHandle app_;
    std::shared_ptr<fake::FakePageWindow> window_;
};

TEST_F(PageBridgeTest, EveryCallIsAnsweredOnce) {
    const std::string deep_args = R"({"id":3,"cmd":"echo","args":{"a":)" + nested(64) + "}}";
    struct Case {
        std::string message;
        Json answer;
    };
    const Case cases[] = {
        {R"({"id":1,"cmd":"echo","args":{"text":"fine"}})", Json::parse(R"([true,{"text":"fine"}])")},
        // A lone surrogate escape no JSON reader takes, from a page that did not go through the
        // bridge's own writer.
        {R"({"id":2,"cmd":"echo","args":{"text":"\ud800"}})", nullptr},
        // The depth bound counts the message's own object: 64 in all is read, 65 is answered.
        {R"({"id":4,"cmd":"echo","args":)" + nested(63) + "}", Json::parse("[true," + nested(63) + "]")},
        {deep_args, Json::parse(R"([false,"Invalid command message: nests deeper than 64 levels"])")},
        {R"({"id":5,"cmd":"echo","args":{"text":")" + std::string(16u * 1024 * 1024, 'x') + "\"}}",
         Json::parse(R"([false,"Invalid command message: is larger than 16 MiB"])")},
        {R"({"id":6,"args":{}})", Json::parse(R"([false,"Invalid command message: has no command name"])")},
        {R"({"id":7,"cmd":"nothing"})", Json::parse(R"([false,"Command nothing not found"])")},
        {R"({"id":8,"cmd":"drop"})", Json::parse(R"([false,"Command drop ended without an answer"])")},
        {R"({"id":9,"cmd":"throw"})", Json::parse(R"([false,"Command throw ended without an answer"])")},
    };
    for (const auto& c : cases) window_->page_sends(c.message);
    for (const auto& c : cases) {
        const auto id = leading_call_id(c.message).value();
        const Json answer = answer_to(id);
        SCOPED_TRACE(id);
        ASSERT_FALSE(answer.is_null()) << "call " << id << " was never answered";
        if (c.answer.is_null()) {
            EXPECT_EQ(answer[0], false);
            EXPECT_TRUE(answer[1].get<std::string>().starts_with("Invalid command message: ")) << answer;
        } else {
            EXPECT_EQ(answer, c.answer);
        }
    }
    // Exactly once: one reply per call, nothing else.
    std::size_t replies = 0;
    for (const auto& message : window_->messages()) replies += message.starts_with("[\"reply\",");
    EXPECT_EQ(replies, std::size(cases));
}

TEST(PageMessageTest, TheCallIdIsFoundOnlyWhereTheBridgeWritesIt) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> id;
    };
    const Case cases[] = {
        {R"({"id":12,"cmd":"x"})", 12},
        {R"({"id":18446744073709551615})", 18446744073709551615ull},
        {R"({"id":18446744073709551616,"cmd":"x"})", std::nullopt},
        {R"({"id":-1,"cmd":"x"})", std::nullopt},
        {R"({"id":12)", std::nullopt},
        {R"({"id":1.5,"cmd":"x"})", std::nullopt},
        {R"({"cmd":"x","id":12})", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(leading_call_id(c.text), c.id) << c.text;
}

TEST_F(PageBridgeTest, WhatIsSentBeforeTheLoopComesRoundGoesAsOneBatchInOrder) {
    // Hold the event loop so that three answers, a channel message and an event queue up.
    std::promise<void> release;
    fakes_.loop->post([held = release.get_future().share()] { held.wait(); });
    for (int id = 1; id <= 3; ++id) window_->page_sends(R"({"id":)" + std::to_string(id) + R"(,"cmd":"echo","args":)" + std::to_string(id) + "}");
    app_->emit_to("main", "tick", OrderedJson{{"n", 1}});
    release.set_value();
    fakes_.loop->drain();
    EXPECT_EQ(window_->batches(), std::vector<std::size_t>{4});
    EXPECT_EQ(window_->messages(), (std::vector<std::string>{R"(["reply",1,true,1])", R"(["reply",2,true,2])",
                                                            R"(["reply",3,true,3])", R"(["event","tick",{"n":1}])"}));
}

}  // namespace
}  // namespace mq
