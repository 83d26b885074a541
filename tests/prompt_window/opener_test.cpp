#include "prompt_window/opener.hpp"

#include "prompt_window/clipboard_capture.hpp"

#include <algorithm>
#include <functional>
#include <thread>

#include "prompt_window/pending_prompt.hpp"
#include "app/app_fixture.hpp"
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

TEST_F(OpenerTest, TheUsersClipboardComesBackWholeAfterTheCapture) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    struct Case {
        const char* name;
        ClipboardContents before;
    };
    const std::vector<Case> cases = {
        {"an image", {true, {{"image/png", "image/png", png}}, false}},
        {"text with a rich form", {true, {{"UTF8_STRING", "UTF8_STRING", "OLD"}, {"text/html", "text/html", "<b>OLD</b>"}}, false}},
        {"nothing: nobody held the clipboard", {}},
    };
    for (const auto& c : cases) {
        fakes_.clipboard->set_contents(c.before);
        selection_is("new");
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true})) << c.name;
        EXPECT_EQ(take_pending_prompt()->content, "new") << c.name;
        const ClipboardContents after = fakes_.clipboard->contents();
        EXPECT_EQ(after.owned, c.before.owned) << c.name;
        EXPECT_EQ(after.targets, c.before.targets) << c.name;
    }
}

TEST_F(OpenerTest, ThePageHearsTheRequestBeforeTheWindowShowsAndTheClipboardComesBackEvenWhenItCannot) {
    const ClipboardContents image{true, {{"image/png", "image/png", std::string("\x89PNG\0\1", 6)}}, false};
    fakes_.clipboard->set_contents(image);
    selection_is("new");
    prompt_window()->fail_next("show", "cannot show");
    auto opened = capture_and_open_prompt(app_, PromptContext{"p", true});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "cannot show");
    EXPECT_FALSE(prompt_window()
                     ->wait_for_message(R"(["event","open_prompt",{"prompt_id":"p","source":"clipboard","content":"new"}])")
                     .empty());
    EXPECT_EQ(fakes_.clipboard->contents().targets, image.targets);
}

TEST_F(OpenerTest, AClipboardOverTheBoundGetsBackWhatFitsAndTheConsoleSaysSo) {
    const std::string big(kClipboardKeepLimit - 4, 'x');
    fakes_.clipboard->set_contents({true,
                                    {{"image/png", "image/png", big},
                                     {"text/html", "text/html", "<b>OLD</b>"},
                                     {"UTF8_STRING", "UTF8_STRING", "OLD"}},
                                    false});
    selection_is("new");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The clipboard holds more than 64 MiB or did not answer in time; only part of it will be put "
                       "back\n"),
              std::string::npos)
        << err;
    const auto after = fakes_.clipboard->contents().targets;
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].bytes.size(), big.size());
    EXPECT_EQ(after[1].bytes, "OLD");
}

TEST_F(OpenerTest, WhenTheClipboardCannotBeKeptItsTextStillComesBack) {
    fakes_.clipboard->set_text("OLD");
    fakes_.clipboard->fail_saves("Timed out reading the clipboard: its owner did not answer");
    selection_is("new");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true}));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Failed to keep the clipboard"), std::string::npos);
    EXPECT_EQ(take_pending_prompt()->content, "new");
    EXPECT_EQ(fakes_.clipboard->text(), "OLD");
}

// Waits (bounded) until the clipboard's history satisfies `done`.
bool history_becomes(fake::FakeClipboard& clipboard, const std::function<bool(const std::vector<fake::ClipboardChange>&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done(clipboard.changes())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done(clipboard.changes());
}

TEST_F(OpenerTest, ACopyThatLandsAfterThePollingIsUndoneWhenItLands) {
    fakes_.clipboard->set_text("OLD");
    // An application slower than the polling: its copy lands once every try has been made.
    std::thread slow_application;
    fakes_.keys->on_event([&](const fake::KeyEvent& event) {
        if (event.key != "c" || !event.down) return;
        slow_application = std::thread([clipboard = fakes_.clipboard] {
            while (clipboard->reads() < 1 + kClipboardTries) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clipboard->set_text("late selection");
        });
    });
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true}));
    slow_application.join();
    EXPECT_EQ(take_pending_prompt()->content, "OLD");
    EXPECT_TRUE(history_becomes(*fakes_.clipboard, [](const auto& changes) {
        return changes.size() >= 2 && changes[changes.size() - 2].text == "late selection" &&
               changes.back().by_program && changes.back().text == "OLD";
    })) << "the late copy was not undone";
}

TEST_F(OpenerTest, AfterThePollingTheProgramsOwnWriteEndsTheWatchForALateCopy) {
    fakes_.clipboard->set_text("OLD");
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true}));
    // The user copies the answer while a late copy could still land.
    ASSERT_TRUE(fakes_.clipboard->write_text("answer").ok());
    // A newer opening ends any watch that is left before it reads the clipboard.
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));
    EXPECT_EQ(fakes_.clipboard->text(), "answer");
    EXPECT_EQ(fakes_.clipboard->writes(), std::vector<std::string>{"answer"});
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
    // Both openings told the pages; events reach a page on a later turn of the event loop.
    auto prompt = prompt_window();
    EXPECT_NE(prompt->wait_for_message(R"(["event","open_prompt",{"prompt_id":"a")"), "");
    EXPECT_NE(prompt->wait_for_message(R"(["event","open_prompt",{"prompt_id":"b")"), "");
    auto messages = prompt->messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with(R"(["event","open_prompt")"); }),
              2);
}

}  // namespace
}  // namespace mq::testing
