#include "prompt_window/opener.hpp"

#include "prompt_window/clipboard_capture.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "prompt_window/pending_prompt.hpp"
#include "app/app_fixture.hpp"
#include "focus/previous_focus.hpp"
#include "time_scale.hpp"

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

TEST_F(OpenerTest, AClipboardThatCannotBeKeptWholeIsNotWrittenOver) {
    // Kept in part and put back as if whole, the user's clipboard would lose its other forms.
    const std::string big(kClipboardKeepLimit - 4, 'x');
    const ClipboardContents large{true,
                                  {{"image/png", "image/png", big},
                                   {"text/html", "text/html", "<b>OLD</b>"},
                                   {"UTF8_STRING", "UTF8_STRING", "OLD"}},
                                  false};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"over the bound", [&] { fakes_.clipboard->set_contents(large); }, "The clipboard holds more than 64 MiB"},
        {"its forms could not be read",
         [&] {
             fakes_.clipboard->set_text("OLD");
             fakes_.clipboard->fail_saves("Timed out reading the clipboard: its owner did not answer");
         },
         "Failed to keep the clipboard (Timed out reading the clipboard: its owner did not answer)"},
    };
    for (const auto& c : cases) {
        c.arrange();
        const auto before = fakes_.clipboard->contents();
        const auto keystrokes = fakes_.keys->events().size();
        selection_is("new");
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true})) << c.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find("it is not written over, so nothing is copied\n"), std::string::npos) << c.name;
        EXPECT_EQ(fakes_.keys->events().size(), keystrokes) << c.name << ": a copy keystroke was sent";
        EXPECT_EQ(fakes_.clipboard->contents().targets, before.targets) << c.name;
        EXPECT_TRUE(fakes_.clipboard->writes().empty()) << c.name;
        EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"p", "clipboard", "OLD"})) << c.name;
        fakes_.clipboard->fail_saves(std::nullopt);
    }
}

// Waits (bounded, longer on a loaded machine) until `done` holds.
bool becomes(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + test_time::scaled(std::chrono::seconds(10));
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Waits until the clipboard's history satisfies `done`.
bool history_becomes(fake::FakeClipboard& clipboard, const std::function<bool(const std::vector<fake::ClipboardChange>&)>& done) {
    return becomes([&] { return done(clipboard.changes()); });
}

TEST_F(OpenerTest, OnlyTheLateCopyOfTheFocusedApplicationIsUndone) {
    // An application slower than the polling: its copy lands once every try has been made. A copy
    // from anywhere else in those seconds is the user's own, and stays.
    struct Case {
        std::optional<NativeWindowId> copier;
        bool undone;
    };
    for (const auto& c : {Case{0x42, true}, Case{0x77, false}, Case{std::nullopt, false}}) {
        fakes_.clipboard->set_text("OLD");
        std::thread slow_application;
        const std::size_t reads_before = fakes_.clipboard->reads();
        const std::size_t writes_before = fakes_.clipboard->writes().size();
        fakes_.keys->on_event([&](const fake::KeyEvent& event) {
            if (event.key != "c" || !event.down) return;
            slow_application = std::thread([clipboard = fakes_.clipboard, reads_before, copier = c.copier] {
                // Never sooner than the last poll; a capture that stops polling early fails below.
                becomes([&] { return clipboard->reads() >= reads_before + 1 + kClipboardTries; });
                clipboard->set_text("late selection", copier);
            });
        });
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true}));
        slow_application.join();
        EXPECT_EQ(take_pending_prompt()->content, "OLD");
        if (c.undone) {
            EXPECT_TRUE(history_becomes(*fakes_.clipboard, [](const auto& changes) {
                return changes.size() >= 2 && changes[changes.size() - 2].text == "late selection" &&
                       changes.back().by_program && changes.back().text == "OLD";
            })) << "the late copy was not undone";
        } else {
            // The next opening ends the watch; had it put the clipboard back, it would be by now.
            ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));
            EXPECT_EQ(fakes_.clipboard->text(), "late selection") << "another program's copy was undone";
            EXPECT_EQ(fakes_.clipboard->writes().size(), writes_before);
        }
    }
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

TEST_F(OpenerTest, APressDuringAnOpeningIsFoldedIntoItAndTheUsersClipboardStays) {
    fakes_.clipboard->set_text("USER");
    // The second press comes while the first has just copied: had it run, it would read the
    // first one's selection as the user's clipboard and later write it back, and send a
    // second request.
    std::optional<Result<void>> second;
    fakes_.keys->on_event([&](const fake::KeyEvent& event) {
        if (event.key != "c" || !event.down) return;
        fakes_.clipboard->set_text("selection", 0x42);
        if (!second) second = capture_and_open_prompt(app_, PromptContext{"b", true});
    });
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"a", true}));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->ok());
    EXPECT_EQ(fakes_.clipboard->text(), "USER");
    EXPECT_EQ(fakes_.clipboard->writes(), std::vector<std::string>{"USER"});
    EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"a", "clipboard", "selection"}));
    auto prompt = prompt_window();
    EXPECT_NE(prompt->wait_for_message(R"(["event","open_prompt",{"prompt_id":"a")"), "");
    auto messages = prompt->messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with(R"(["event","open_prompt")"); }),
              1);
}

TEST_F(OpenerTest, TheFocusedApplicationsPrimarySelectionIsTakenWithoutAKeystroke) {
    fakes_.clipboard->set_text("OLD");
    struct Case {
        const char* name;
        std::optional<NativeWindowId> owner;
        std::string selected;
        bool without_keystroke;
    };
    const std::vector<Case> cases = {
        {"the focused application's", 0x42, "picked words", true},
        // Another application's stale selection is not what the user selected here.
        {"another application's", 0x77, "stale words", false},
        {"an empty selection", 0x42, "", false},
        {"nobody's", std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        fakes_.clipboard->set_selection(c.owner, c.selected);
        selection_is("copied words");
        const auto keystrokes = fakes_.keys->events().size();
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true})) << c.name;
        EXPECT_EQ(take_pending_prompt()->content, c.without_keystroke ? c.selected : "copied words") << c.name;
        EXPECT_EQ(fakes_.keys->events().size() == keystrokes, c.without_keystroke) << c.name;
        EXPECT_EQ(fakes_.clipboard->text(), "OLD") << c.name;
    }
    // The clipboard was not even written for the primary road.
    EXPECT_EQ(fakes_.clipboard->writes(), (std::vector<std::string>{"OLD", "OLD", "OLD"}));
}

TEST_F(OpenerTest, NoCopyKeystrokeGoesIntoATerminalOrAWindowOfOurs) {
    // In a terminal Control+C ends the running command; in our pages it copies our own text.
    const std::vector<WindowFacts> windows = {
        {"xterm", "XTerm", false},
        {"gnome-terminal-server", "Gnome-terminal", false},
        {"konsole", "konsole", false},
        {"tilix", "Tilix", false},
        {"marrowquill", "Marrowquill", true},
    };
    fakes_.clipboard->set_text("OLD");
    selection_is("copied words");
    for (const auto& window : windows) {
        fakes_.foreground->set_facts(0x42, window);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true})) << window.class_name;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("No copy keystroke: "), std::string::npos) << out;
        EXPECT_TRUE(fakes_.keys->events().empty()) << window.class_name;
        EXPECT_EQ(take_pending_prompt()->content, "OLD") << window.class_name;
    }
    EXPECT_TRUE(fakes_.clipboard->writes().empty());
}

TEST_F(OpenerTest, APressWhileThePromptWindowIsInFrontKeepsTheUsersWindowAndRerunsInThePage) {
    const NativeWindowId prompt = prompt_window()->native_handle();
    fakes_.clipboard->set_text("OLD");
    selection_is("copied words");
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true}));
    ASSERT_TRUE(take_pending_prompt());
    fakes_.foreground->set_current(prompt);
    const auto keystrokes = fakes_.keys->events().size();

    struct Case {
        std::optional<PromptContext> context;
        const char* rerun;  // the event the page hears, if any
    };
    const std::vector<Case> cases = {
        {PromptContext{"p2", true}, R"(["event","rerun_prompt",{"prompt_id":"p2"}])"},
        {PromptContext{"p3", false}, R"(["event","rerun_prompt",{"prompt_id":"p3"}])"},
        {std::nullopt, nullptr},  // the universal press only brings the window forward
    };
    for (const auto& c : cases) {
        const auto shown = prompt_window()->requests().size();
        ASSERT_TRUE(capture_and_open_prompt(app_, c.context));
        EXPECT_EQ(app_->state<PreviousFocus>()->get(), std::optional<NativeWindowId>(0x42));
        EXPECT_EQ(fakes_.keys->events().size(), keystrokes) << "a keystroke went into the prompt window";
        EXPECT_FALSE(take_pending_prompt()) << "the page's request was replaced";
        if (c.rerun) {
            EXPECT_NE(prompt_window()->wait_for_message(c.rerun), "");
        }
        const auto requests = prompt_window()->requests();
        EXPECT_GT(requests.size(), shown);
        EXPECT_EQ(requests.back(), "set_focus");
    }
    EXPECT_EQ(fakes_.clipboard->text(), "OLD");
    const auto messages = prompt_window()->messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with(R"(["event","rerun_prompt")"); }),
              2);
}

TEST_F(OpenerTest, AClipboardMarkedAsASecretIsNeverTheContent) {
    const ClipboardContents password{
        true, {{"UTF8_STRING", "UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", "secret"}}, false};
    struct Case {
        const char* name;
        std::optional<PromptContext> context;
        std::string prompt_id;
    };
    const std::vector<Case> cases = {
        {"a prompt that reads the clipboard", PromptContext{"p", false}, "p"},
        {"a capture that gets no new text", PromptContext{"p", true}, "p"},
        {"the universal shortcut", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        fakes_.clipboard->set_contents(password);
        ASSERT_TRUE(capture_and_open_prompt(app_, c.context)) << c.name;
        EXPECT_EQ(take_pending_prompt(), (PendingPrompt{c.prompt_id, "manual", "", kSecretClipboardText})) << c.name;
        EXPECT_EQ(fakes_.clipboard->contents().targets, password.targets) << c.name;
    }
    // A hint that says anything else is no secret.
    fakes_.clipboard->set_contents({true, {{"UTF8_STRING", "UTF8_STRING", "plain"}, {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", "public"}}, false});
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));
    EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"p", "clipboard", "plain"}));
    const std::string event = R"(["event","open_prompt",{"prompt_id":"p","source":"manual","content":"","notice":")";
    EXPECT_NE(prompt_window()->wait_for_message(event + kSecretClipboardText + "\"}]"), "");
}

TEST_F(OpenerTest, AClipboardOwnerThatNeverAnswersDelaysTheOpeningABoundedTime) {
    // Each read bounded alone, twenty polls and the save would keep the window back for seconds.
    fakes_.clipboard->set_text("OLD");
    fakes_.clipboard->delay_answers(std::chrono::hours(1));
    selection_is("copied words");
    auto opening = std::async(std::launch::async, [&] { return capture_and_open_prompt(app_, PromptContext{"p", true}); });
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the capture is not bounded";
    ASSERT_TRUE(opening.get());
    EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"p", "clipboard", ""}));
    EXPECT_TRUE(fakes_.keys->events().empty()) << "copied over a clipboard that could not be kept";
}

}  // namespace
}  // namespace mq::testing
