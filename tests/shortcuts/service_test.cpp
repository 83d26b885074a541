#include <gtest/gtest.h>

#include <mutex>

#include "framework/services/global_shortcut.hpp"
#include "shortcuts/startup.hpp"
#include "support.hpp"

namespace mq {
namespace {

using test::combo;
using test::parse_error;

struct Answer {
    bool ok = false;
    Json value;
};

class GlobalShortcutServiceTest : public test::ShortcutsTest {
protected:
    void SetUp() override {
        ShortcutsTest::SetUp();
        ASSERT_TRUE(service.init(app).ok());
    }

    // The service answers before handle returns.
    Answer call(const std::string& command, Json args) {
        Answer answer;
        ReplySink sink = [&answer](bool ok, std::string json) { answer = Answer{ok, Json::parse(json)}; };
        auto channels = std::make_shared<const ChannelSink>([this](std::uint32_t id, std::string json) {
            std::lock_guard lock(mutex_);
            messages_.push_back(std::to_string(id) + " " + json);
        });
        CommandInvocation invocation("plugin:global-shortcut|" + command, {std::move(args), false}, "main", app,
                                     std::move(sink), channels);
        service.handle(command, invocation);
        return answer;
    }
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

    GlobalShortcutService service;

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

TEST_F(GlobalShortcutServiceTest, RegisteredShortcutsReportPressAndReleaseToTheChannel) {
    auto answer = call("register", {{"shortcuts", {"Alt+K", "Shift+F5"}}, {"handler", "__CHANNEL__:9"}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(call("is_registered", {{"shortcut", "alt+keyk"}}).value, true);

    hotkeys->press(combo("Alt+K"));
    hotkeys->release(combo("Alt+K"));
    ASSERT_TRUE(test::wait_for([&] { return messages().size() >= 2; })) << messages().size();
    EXPECT_EQ(messages(), (std::vector<std::string>{R"(9 {"shortcut":"Alt+K","state":"Pressed"})",
                                                    R"(9 {"shortcut":"Alt+K","state":"Released"})"}));

    EXPECT_TRUE(call("unregister", {{"shortcuts", {"Alt+K", "Shift+F5"}}}).ok);
    EXPECT_EQ(call("is_registered", {{"shortcut", "Alt+K"}}).value, false);
    EXPECT_TRUE(registered().empty());
}

TEST_F(GlobalShortcutServiceTest, NothingChangesWhenOneShortcutIsRefused) {
    hotkeys->hold_elsewhere(combo("Alt+B"));
    auto refused = call("register", {{"shortcuts", {"Alt+A", "Alt+B"}}, {"handler", "__CHANNEL__:1"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "alt+KeyB is already registered by another program");
    auto unparsed = call("register", {{"shortcuts", {"Alt+A", "Alt+"}}, {"handler", "__CHANNEL__:1"}});
    EXPECT_EQ(unparsed.value, parse_error("Alt+"));
    EXPECT_TRUE(registered().empty());

    auto bad_list = call("register", {{"shortcuts", "Alt+A"}, {"handler", "__CHANNEL__:1"}});
    EXPECT_EQ(bad_list.value,
              "invalid args `shortcuts` for command `plugin:global-shortcut|register`: invalid type: string \"Alt+A\", "
              "expected a sequence");
}

TEST_F(GlobalShortcutServiceTest, PagesCannotUnregisterTheProgramsOwnShortcuts) {
    set_global_store("Alt+G");
    app->manage(register_startup_shortcuts(app));
    auto answer = call("unregister", {{"shortcuts", {"Alt+G"}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Alt+G was not registered by a page");
    EXPECT_TRUE(hotkeys->is_registered(combo("Alt+G")));
    EXPECT_EQ(call("is_registered", {{"shortcut", "Alt+G"}}).value, true);
}

}  // namespace
}  // namespace mq
