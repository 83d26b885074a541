#include "app_fixture.hpp"

namespace mq::testing {
namespace {

class DispatchTest : public AppFixture {};

struct ErrorCase {
    std::string label;
    std::string cmd;
    Json args;
    std::string error;
};

TEST_F(DispatchTest, AnswersArgumentAndRoutingErrorsWithTheirTexts) {
    const std::vector<ErrorCase> cases{
        {"prompt", "Take_pending_prompt", {}, "Command Take_pending_prompt not found"},
        {"prompt", "take_pending_prompt ", {}, "Command take_pending_prompt  not found"},
        {"prompt", "open_prompt", {}, "Command open_prompt not found"},
        {"prompt", "stream_llm", Json::object(),
         "invalid args `apiKey` for command `stream_llm`: command stream_llm missing required key apiKey"},
        {"prompt", "stream_llm", {{"apiKey", "k"}, {"model", 5}},
         "invalid args `model` for command `stream_llm`: invalid type: integer `5`, expected a string"},
        {"prompt", "stream_llm",
         {{"apiKey", "k"}, {"model", "m"}, {"promptTemplate", "p"}, {"text", "t"}, {"onMessage", "abc"}},
         "invalid channel value `abc`, expected a string in the `__CHANNEL__:ID` format"},
        {"main", "cancel_llm", {{"requestId", nullptr}},
         "invalid args `requestId` for command `cancel_llm`: invalid type: null, expected a string"},
        {"main", "cancel_llm", {{"requestId", "no-such-request"}}, "Request not found"},
        {"main", "open_prompt_window", {{"context", Json::object()}},
         "invalid args `context` for command `open_prompt_window`: missing field `prompt_id`"},
        {"main", "update_tray_prompts", {{"prompts", 5}},
         "invalid args `prompts` for command `update_tray_prompts`: invalid type: integer `5`, expected a sequence"},
        {"prompt", "plugin:autostart|enable", {}, "Command plugin:autostart|enable not allowed by ACL"},
        {"main", "plugin:window|show", {}, "Command plugin:window|show not allowed by ACL"},
        {"prompt", "plugin:window|set_focus", {}, "Command plugin:window|set_focus not allowed by ACL"},
        {"main", "plugin:opener|open_url", {{"url", "file:///x"}}, "Not allowed to open url file:///x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd + " " + c.args.dump());
        auto reply = call(c.label, c.cmd, c.args.is_null() ? Json::object() : c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, Json(c.error));
    }
}

TEST_F(DispatchTest, BytesPayloadFailsTheFirstArgument) {
    Json message{{"id", next_message_id()}, {"cmd", "cancel_llm"}, {"bytes", {1, 2, 3}}};
    auto reply = send("prompt", message);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json("invalid args `requestId` for command `cancel_llm`: command cancel_llm expected a value "
                                "for key requestId but the IPC call used a bytes payload"));
}

TEST_F(DispatchTest, TakePendingPromptIgnoresArgumentsAndAnswersNullWhenEmpty) {
    auto reply = call("prompt", "take_pending_prompt", {{"extra", 1}});
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(reply.value.is_null());
}

TEST_F(DispatchTest, GrantsFollowTheCallingWindow) {
    auto enabled = call("main", "plugin:autostart|enable");
    EXPECT_TRUE(enabled.ok) << enabled.value;
    EXPECT_EQ(call("main", "plugin:autostart|is_enabled").value, Json(true));

    auto opened = call("prompt", "plugin:opener|open_url", {{"url", "https://example.org/help"}});
    EXPECT_TRUE(opened.ok) << opened.value;
    EXPECT_EQ(fakes_.desktop->opened(), std::vector<std::string>{"https://example.org/help"});
}

TEST_F(DispatchTest, TheProgramsOwnCommandsAreOpenToEveryWindow) {
    // A window the capability tables do not know may still call the program's commands.
    WindowConfig other;
    other.label = "other";
    ASSERT_TRUE(app_->create_window(other));
    EXPECT_TRUE(call("other", "take_pending_prompt").ok);
    EXPECT_EQ(call("other", "plugin:app|version").value, Json("Command plugin:app|version not allowed by ACL"));
    EXPECT_EQ(call("main", "plugin:app|version").value, Json("1.1.1"));
}

}  // namespace
}  // namespace mq::testing
