// The scripted web view reports to the framework as the real one does: the framework decides
// where a page may go, which addresses reach the opener and which pages reach the bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "framework/app.hpp"
#include "platform/fake/fake_platform.hpp"

namespace mq {
namespace {

class PageOriginTest : public ::testing::Test {
protected:
    PageOriginTest() : fakes_(std::filesystem::temp_directory_path()) {}

    void SetUp() override {
        App::Hooks hooks;
        hooks.command = [](CommandInvocation invocation) {
            if (invocation.name() != "echo") return false;
            invocation.resolve(invocation.args());
            return true;
        };
        // The program's own context: its opener scope decides which addresses may leave.
        app_ = std::make_shared<App>(context::build_app_context(), fakes_.platform(),
                                     std::vector<std::unique_ptr<Service>>{}, std::move(hooks));
        WindowConfig config;
        config.label = "main";
        config.url = "index.html";
        ASSERT_TRUE(app_->create_window(config));
        window_ = fakes_.windows->window("main");
    }

    fake::FakePlatform fakes_;
    AppHandle app_;
    std::shared_ptr<fake::FakePageWindow> window_;
};

TEST_F(PageOriginTest, TheViewStaysOnOurPagesAndOnlyLinksTheUserClickedReachTheOpener) {
    struct Case {
        const char* name;
        NavigationRequest request;
        bool loads;
        bool opened;
    };
    const Case cases[] = {
        {"our other page", {"marrowquill://localhost/prompt.html", false, false, false}, true, false},
        {"our page in a new window", {"marrowquill://localhost/index.html", true, true, true}, false, false},
        {"a clicked link", {"https://example.org/", false, true, true}, false, true},
        {"a clicked mail link for a new window", {"mailto:someone@example.org", true, true, true}, false, true},
        {"a script's location change", {"https://example.org/script", false, false, true}, false, false},
        {"a click no user made", {"https://example.org/unasked", false, true, false}, false, false},
        {"a clicked link outside the opener's schemes", {"file:///etc/passwd", false, true, true}, false, false},
    };
    for (const auto& c : cases) {
        const auto before = fakes_.desktop->opened();
        EXPECT_EQ(window_->page_navigates(c.request), c.loads) << c.name;
        auto expected = before;
        if (c.opened) expected.emplace_back(c.request.uri);
        EXPECT_EQ(fakes_.desktop->opened(), expected) << c.name;
        EXPECT_TRUE(window_->page_uri().starts_with("marrowquill://localhost/")) << c.name << ": " << window_->page_uri();
    }
    EXPECT_EQ(window_->page_uri(), "marrowquill://localhost/prompt.html");
}

TEST_F(PageOriginTest, OnlyAPageOfOurSchemeReachesTheBridge) {
    struct Case {
        std::string page_uri;
        bool answered;
    };
    const Case cases[] = {
        {"https://example.org/", false},
        {"about:blank", false},
        {"", false},
        {"marrowquill:/index.html", false},
        {"file:///marrowquill://localhost/index.html", false},
        {"marrowquill://localhost/index.html", true},
    };
    const auto host = fakes_.windows->host();
    ASSERT_TRUE(host && host->on_message);
    for (std::size_t id = 0; id < std::size(cases); ++id) {
        host->on_message("main", cases[id].page_uri, R"({"id":)" + std::to_string(id + 1) + R"(,"cmd":"echo","args":1})");
    }
    // Answers go out in the order the calls came, so once the last call is answered every refused
    // one would have been too.
    ASSERT_NE(window_->wait_for_message(R"(["reply",)" + std::to_string(std::size(cases)) + ","), "");
    fakes_.loop->drain();
    std::vector<std::string> replies;
    for (const auto& message : window_->messages()) {
        if (message.starts_with(R"(["reply",)")) replies.push_back(message);
    }
    EXPECT_EQ(replies, (std::vector<std::string>{R"(["reply",)" + std::to_string(std::size(cases)) + ",true,1]"}));

    // The fake view sends from the address its page shows: our page's.
    window_->page_sends(R"({"id":100,"cmd":"echo","args":2})");
    EXPECT_NE(window_->wait_for_message(R"(["reply",100,true,2])"), "");
}

}  // namespace
}  // namespace mq
