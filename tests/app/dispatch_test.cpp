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
        {"prompt", "generate_llm", {{"apiKey", "k"}, {"model", "m"}, {"promptTemplate", "p"}, {"text", "t"}, {"requestId", 5}},
         "invalid args `requestId` for command `generate_llm`: invalid type: integer `5`, expected a string"},
        {"prompt", "generate_llm",
         {{"apiKey", "k"}, {"model", "m"}, {"promptTemplate", "p"}, {"text", "t"}, {"requestId", "req-1"}},
         "Request failed: the request id is not a lower-case version-4 UUID"},
        {"main", "open_prompt_window", {{"context", Json::object()}},
         "invalid args `context` for command `open_prompt_window`: missing field `prompt_id`"},
        {"main", "update_tray_prompts", {{"prompts", 5}},
         "invalid args `prompts` for command `update_tray_prompts`: invalid type: integer `5`, expected a sequence"},
        {"main", "unregistered_prompt_shortcuts_command", {}, "Shortcut state not initialized"},
        {"prompt", "plugin:autostart|enable", {}, "Command plugin:autostart|enable not allowed by ACL"},
        {"main", "plugin:window|show", {}, "Command plugin:window|show not allowed by ACL"},
        {"prompt", "plugin:window|set_focus", {}, "Command plugin:window|set_focus not allowed by ACL"},
        {"main", "plugin:opener|open_url", {{"url", "file:///x"}}, "Not allowed to open url file:///x"},
        // Granted, but this program has no such command: that is what it says, not a refusal.
        {"main", "plugin:opener|reveal_item_in_dir", {{"path", "/tmp"}}, "Command plugin:opener|reveal_item_in_dir not found"},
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

namespace mq::testing {
namespace {

TEST_F(DispatchTest, MonitorQueriesDescribeTheDisplay) {
    fakes_.windows->set_monitors({Monitor{"left", {0, 0}, {1920, 1080}, {0, 32}, {1920, 1048}, 1.0},
                                  Monitor{"right", {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1440}, 2.0}});
    fakes_.windows->set_cursor_position({2000, 10});
    auto all = call("main", "plugin:window|available_monitors");
    ASSERT_TRUE(all.ok) << all.value;
    ASSERT_EQ(all.value.size(), 2u);
    EXPECT_EQ(all.value[0]["workArea"], Json::parse(R"({"position":{"x":0,"y":32},"size":{"width":1920,"height":1048}})"));
    EXPECT_EQ(call("prompt", "plugin:window|primary_monitor").value["name"], "left");
    EXPECT_EQ(call("main", "plugin:window|cursor_position").value, Json::parse(R"({"x":2000,"y":10})"));
    EXPECT_EQ(call("main", "plugin:window|monitor_from_point", {{"x", 1920}, {"y", 5}}).value["name"], "right");
    EXPECT_TRUE(call("main", "plugin:window|monitor_from_point", {{"x", -5}, {"y", 5}}).value.is_null());
    EXPECT_EQ(call("main", "plugin:window|current_monitor").value["scaleFactor"], 1.0);
}

}  // namespace
}  // namespace mq::testing
