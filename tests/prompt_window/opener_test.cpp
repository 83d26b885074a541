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
        {"over the bound", [&] { fakes_.clipboard->set_contents(large); }, "Failed to keep the clipboard: it holds more than 64 MiB"},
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

TEST_F(OpenerTest, OnlyTheLateCopyOfTheFocusedApplicationIsUndoneAndOnlyWhileThePromptWindowIsUp) {
    // An application slower than the polling: its copy lands once every try has been made. A copy
    // from anywhere else in those seconds is the user's own, and so is one the user makes back
    // in the application once the prompt window is hidden again (Escape): both stay.
    struct Case {
        const char* name;
        std::optional<NativeWindowId> copier;
        bool prompt_hidden_first;
        bool undone;
    };
    const std::vector<Case> cases = {
        {"the focused application's late copy", 0x42, false, true},
        {"another application's copy", 0x77, false, false},
        {"a copy of nobody's", std::nullopt, false, false},
        {"the user's copy after Escape", 0x42, true, false},
    };
    for (const auto& c : cases) {
        fakes_.clipboard->set_text("OLD");
        std::thread slow_application;
        const std::size_t reads_before = fakes_.clipboard->reads();
        const std::size_t writes_before = fakes_.clipboard->writes().size();
        auto prompt = prompt_window();
        (void)prompt->hide();  // shown again by this opening
        fakes_.keys->on_event([&](const fake::KeyEvent& event) {
            if (event.key != "c" || !event.down) return;
            slow_application = std::thread([clipboard = fakes_.clipboard, reads_before, copier = c.copier, prompt,
                                            hide = c.prompt_hidden_first] {
                // Never sooner than the last poll; a capture that stops polling early fails below.
                becomes([&] { return clipboard->reads() >= reads_before + 1 + kClipboardTries; });
                if (hide) {
                    becomes([&] { return prompt->is_visible(); });
                    (void)prompt->hide();
                }
                clipboard->set_text("late selection", copier);
            });
        });
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true})) << c.name;
        slow_application.join();
        EXPECT_EQ(take_pending_prompt()->content, "OLD") << c.name;
        if (c.undone) {
            EXPECT_TRUE(history_becomes(*fakes_.clipboard, [](const auto& changes) {
                return changes.size() >= 2 && changes[changes.size() - 2].text == "late selection" &&
                       changes.back().by_program && changes.back().text == "OLD";
            })) << c.name << ": the late copy was not undone";
        } else {
            // The next opening ends the watch; had it put the clipboard back, it would be by now.
            ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));
            EXPECT_EQ(fakes_.clipboard->text(), "late selection") << c.name << ": the copy was undone";
            EXPECT_EQ(fakes_.clipboard->writes().size(), writes_before) << c.name;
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

TEST_F(OpenerTest, TheCopyIsTheTruthAndPrimaryIsReadOnlyWhereNoCopyKeyExists) {
    // Applications keep publishing PRIMARY after the selection is gone: only the copy they make
    // says what is selected now. Only windows without a copy key are read through PRIMARY.
    const WindowFacts editor{"featherpad", "FeatherPad"};
    const WindowFacts xterm{"xterm", "XTerm"};
    struct Case {
        const char* name;
        WindowFacts window;
        std::optional<NativeWindowId> primary_owner;
        std::optional<std::string> copied;  // what the copy keystroke puts on the clipboard, if anything
        std::string content;
        bool keystroke;
    };
    const std::vector<Case> cases = {
        {"an editor's selection", editor, 0x42, "copied words", "copied words", true},
        {"an editor's collapsed selection", editor, 0x42, std::nullopt, "OLD", true},
        {"xterm's selection", xterm, 0x42, std::nullopt, "stale or not", false},
        {"another program's PRIMARY beside xterm", xterm, 0x77, std::nullopt, "OLD", false},
        {"nobody's PRIMARY beside xterm", xterm, std::nullopt, std::nullopt, "OLD", false},
    };
    for (const auto& c : cases) {
        fakes_.clipboard->set_text("OLD");
        fakes_.foreground->set_facts(0x42, c.window);
        fakes_.clipboard->set_selection(c.primary_owner, "stale or not");
        fakes_.keys->on_event([this, copied = c.copied](const fake::KeyEvent& event) {
            if (copied && event.key == "c" && event.down) fakes_.clipboard->set_text(*copied, 0x42);
        });
        const auto keystrokes = fakes_.keys->events().size();
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true})) << c.name;
        EXPECT_EQ(take_pending_prompt()->content, c.content) << c.name;
        EXPECT_EQ(fakes_.keys->events().size() != keystrokes, c.keystroke) << c.name;
        EXPECT_EQ(fakes_.clipboard->text(), "OLD") << c.name;
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));  // ends any late-copy watch
        (void)take_pending_prompt();
    }
}

TEST_F(OpenerTest, EachKindOfWindowGetsItsOwnCopyKeyOrNone) {
    // Control+C ends a terminal's command and is a prefix in Emacs; in our pages it copies our text.
    const std::vector<std::string> releases = {"Alt up", "Control up", "Shift up"};
    auto then = [&](std::vector<std::string> rest) {
        auto all = releases;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const auto control_shift_c = then({"Control down", "Shift down", "c down", "c up", "Shift up", "Control up"});
    const auto control_c = then({"Control down", "c down", "c up", "Control up"});
    struct Case {
        WindowFacts window;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {{"gnome-terminal-server", "Gnome-terminal"}, control_shift_c},
        {{"konsole", "konsole"}, control_shift_c},
        {{"tilix", "Tilix"}, control_shift_c},
        {{"lxterminal", "Lxterminal"}, control_shift_c},
        {{"Alacritty", "Alacritty"}, control_shift_c},
        {{"mousepad", "Mousepad"}, control_c},
        {{"xterm", "XTerm"}, {}},
        {{"urxvt", "URxvt"}, {}},
        {{"emacs", "Emacs"}, {}},
        {{"gvim", "Gvim"}, {}},
        {{"marrowquill", "Marrowquill", true}, {}},
    };
    for (const auto& c : cases) {
        fakes_.clipboard->set_text("OLD");
        fakes_.foreground->set_facts(0x42, c.window);
        const auto before = fakes_.keys->events().size();
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", true})) << c.window.class_name;
        const std::string out = ::testing::internal::GetCapturedStdout();
        const auto events = fakes_.keys->event_texts();
        EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(before), events.end()), c.sent)
            << c.window.class_name;
        if (c.sent.empty()) {
            EXPECT_NE(out.find("No copy keystroke: "), std::string::npos) << out;
        }
        EXPECT_EQ(take_pending_prompt()->content, "OLD") << c.window.class_name;
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));  // ends any late-copy watch
        (void)take_pending_prompt();
    }
}

TEST_F(OpenerTest, AContentOverThePageMessagesShareIsNeverSentAndThePageIsToldWhy) {
    // 16 MiB and more froze the prompt window for half a minute and sent nothing, without a word.
    const std::string at_bound(kCapturedContentLimit, 'x');
    const std::string past_bound(kCapturedContentLimit + 1, 'x');
    struct Case {
        const char* name;
        std::string clipboard;
        std::optional<std::string> selection;  // what the copy puts on the clipboard
        bool capture;
        std::string content;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a selection at the bound", "OLD", at_bound, true, at_bound, false},
        {"a selection past it", "OLD", past_bound, true, "", true},
        {"a clipboard past it, nothing selected", past_bound, std::nullopt, true, "", true},
        {"a clipboard past it, read by a prompt", past_bound, std::nullopt, false, "", true},
    };
    for (const auto& c : cases) {
        fakes_.clipboard->set_text(c.clipboard);
        fakes_.keys->on_event([this, selection = c.selection](const fake::KeyEvent& event) {
            if (selection && event.key == "c" && event.down) fakes_.clipboard->set_text(*selection, 0x42);
        });
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", c.capture})) << c.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        const auto pending = take_pending_prompt();
        ASSERT_TRUE(pending) << c.name;
        EXPECT_TRUE(pending->content == c.content) << c.name << ": " << pending->content.size() << " bytes";
        EXPECT_EQ(pending->error, c.refused ? "The selection is larger than 2 MiB: select less" : "") << c.name;
        EXPECT_EQ(err.find("Failed to take the selection: ") != std::string::npos, c.refused) << c.name << ": " << err;
        EXPECT_TRUE(fakes_.clipboard->text() == c.clipboard) << c.name << ": the user's clipboard was not put back";
        ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));  // ends any late-copy watch
        (void)take_pending_prompt();
    }
    // The page hears why, as the request's last member.
    EXPECT_NE(prompt_window()->wait_for_message(
                  R"(["event","open_prompt",{"prompt_id":"p","source":"clipboard","content":"","error":"The selection is larger than 2 MiB: select less"}])"),
              "");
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
