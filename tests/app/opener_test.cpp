#include "prompt_window/opener.hpp"

#include "app/pending_prompt.hpp"
#include "app_fixture.hpp"
#include "focus/previous_focus.hpp"

namespace mq::testing {
namespace {

class OpenerTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app_->manage(std::make_shared<PreviousFocus>());
        (void)take_pending_prompt();
        fakes_.foreground->set_current(0x42);
    }

    // The user's selection: what the copy keystroke puts on the clipboard.
    void selection_is(std::string text) {
        fakes_.keys->on_event([this, text](const fake::KeyEvent& event) {
            if (event.key == "c" && event.down) fakes_.clipboard->set_text(text);
        });
    }

    std::shared_ptr<fake::FakePageWindow> prompt_window() { return fakes_.windows->window("prompt"); }
};

TEST_F(OpenerTest, CapturesTheSelectionAndPutsTheEarlierTextBack) {
    fakes_.clipboard->set_text("OLD");
    selection_is("selected words");
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p1", true}));

    EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"p1", "clipboard", "selected words"}));
    EXPECT_EQ(fakes_.clipboard->text(), "OLD");
    EXPECT_EQ(fakes_.clipboard->writes(), std::vector<std::string>{"OLD"});
    EXPECT_EQ(app_->state<PreviousFocus>()->get(), std::optional<NativeWindowId>(0x42));
    EXPECT_EQ(fakes_.keys->event_texts(),
              (std::vector<std::string>{"Alt up", "Control up", "Shift up", "Control down", "c down", "c up", "Control up"}));
    auto requests = prompt_window()->requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2], "show");
    EXPECT_EQ(requests.back(), "set_focus");
    // Every page hears the same request, written compactly and in member order.
    const std::string event = R"(["event","open_prompt",{"prompt_id":"p1","source":"clipboard","content":"selected words"}])";
    EXPECT_NE(fakes_.windows->window("main")->wait_for_message(event), "");
    EXPECT_NE(prompt_window()->wait_for_message(event), "");
}

TEST_F(OpenerTest, NothingNewOnTheClipboardFallsBackToTheEarlierText) {
    fakes_.clipboard->set_text("OLD");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(capture_and_open_prompt(app_, std::nullopt));
    std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("Timeout waiting for clipboard update, using old clipboard\n"), std::string::npos);
    EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"", "manual", "OLD"}));
    EXPECT_TRUE(fakes_.clipboard->writes().empty());
    EXPECT_EQ(fakes_.clipboard->reads(), 1u + kClipboardTries);
}

TEST_F(OpenerTest, AClipboardWithoutTextIsNotRestored) {
    fakes_.clipboard->set_text(std::nullopt);
    selection_is("new");
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true}));
    EXPECT_EQ(take_pending_prompt()->content, "new");
    EXPECT_TRUE(fakes_.clipboard->writes().empty());
    EXPECT_EQ(fakes_.clipboard->text(), "new");
}

TEST_F(OpenerTest, WithoutCaptureTheClipboardTextIsTheContent) {
    fakes_.clipboard->set_text("already copied");
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));
    EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"p", "clipboard", "already copied"}));
    EXPECT_TRUE(fakes_.keys->events().empty());
    EXPECT_FALSE(take_pending_prompt());  // the slot is empty once taken
}

TEST_F(OpenerTest, AFailedCopyKeystrokeEndsTheOpeningBeforeTheRequestIsRecorded) {
    set_pending_prompt({"earlier", "clipboard", "kept"});
    fakes_.keys->fail_begin("no keyboard");
    auto opened = capture_and_open_prompt(app_, PromptContext{"p", true});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "no keyboard");
    EXPECT_EQ(take_pending_prompt()->prompt_id, "earlier");
    EXPECT_TRUE(prompt_window()->requests().empty());
    EXPECT_EQ(app_->state<PreviousFocus>()->get(), std::optional<NativeWindowId>(0x42));
}

TEST_F(OpenerTest, TheCommandAnswersTheOpenersError) {
    fakes_.clipboard->set_text("x");
    prompt_window()->fail_next("show", "cannot show");
    auto reply = call("main", "open_prompt_window", {{"context", {{"prompt_id", "p"}, {"use_selected_text", false}}}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json("cannot show"));
    // The request stays for the page to take.
    auto taken = call("prompt", "take_pending_prompt");
    EXPECT_EQ(taken.value, Json::parse(R"({"prompt_id":"p","source":"clipboard","content":"x"})"));
}

}  // namespace
}  // namespace mq::testing

namespace mq::testing {
namespace {

TEST_F(OpenerTest, OpeningsTogetherLeaveTheUsersOwnClipboardText) {
    fakes_.clipboard->set_text("USER");
    // The second opening starts while the first has just copied: unless captures wait for each
    // other, it reads the first one's selection as the user's clipboard and later writes it back.
    std::thread second;
    std::atomic<bool> started{false};
    fakes_.keys->on_event([&](const fake::KeyEvent& event) {
        if (event.key != "c" || !event.down) return;
        fakes_.clipboard->set_text("selection");
        if (started.exchange(true)) return;
        const auto reads = fakes_.clipboard->reads();
        second = std::thread([this] { (void)capture_and_open_prompt(app_, PromptContext{"b", true}); });
        // Give the second opening the chance to read the clipboard now (bounded: with captures in
        // turn it cannot, and the first goes on).
        for (int i = 0; i < 30 && fakes_.clipboard->reads() == reads; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"a", true}));
    ASSERT_TRUE(started);
    second.join();
    EXPECT_EQ(fakes_.clipboard->text(), "USER");
    for (const auto& written : fakes_.clipboard->writes()) EXPECT_EQ(written, "USER");
    auto taken = take_pending_prompt();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->content, "selection");
    // Both openings told the pages.
    auto messages = fakes_.windows->window("prompt")->messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with(R"(["event","open_prompt")"); }),
              2);
}

}  // namespace
}  // namespace mq::testing
