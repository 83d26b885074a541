#include <gtest/gtest.h>

#include "prompt_window/pending_prompt.hpp"
#include "shortcuts/handlers.hpp"
#include "shortcuts/startup.hpp"
#include "support.hpp"

namespace mq {
namespace {

using test::capture_output;
using test::combo;

class HandlersTest : public test::ShortcutsTest {
protected:
    void SetUp() override {
        ShortcutsTest::SetUp();
        (void)take_pending_prompt();
        // The copy keystroke puts the selection on the clipboard, as an application would.
        keys->on_event([this](const fake::KeyEvent& event) {
            if (event.key == "c" && event.down) clipboard->set_text("selected words");
        });
        clipboard->set_text("earlier text");
    }

    void start() {
        capture_output([&] { app->manage(register_startup_shortcuts(app)); });
    }

    // Openings are counted by the foreground window each one remembers first.
    std::size_t openings() const { return foreground->queries(); }
    std::size_t copy_keystrokes() const {
        std::size_t count = 0;
        for (const auto& event : keys->events()) count += event.key == "c" && event.down ? 1 : 0;
        return count;
    }
};

TEST_F(HandlersTest, UniversalShortcutOpensOnceOnReleaseOnly) {
    set_global_store("Alt+Space");
    start();
    const KeyCombo space = combo("Alt+Space");

    hotkeys->press(space);
    hotkeys->press(space);  // held down: the key repeats, no second press
    loop->drain();
    EXPECT_EQ(app->tasks().running(), 0);
    EXPECT_EQ(openings(), 0u);

    hotkeys->release(space);
    ASSERT_TRUE(test::wait_for([&] { return openings() > 0; })) << "the release never opened the window";
    settle();
    EXPECT_EQ(openings(), 1u);
    EXPECT_EQ(copy_keystrokes(), 1u);
    EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"", "manual", "selected words"}));
}

TEST_F(HandlersTest, PromptShortcutKeepsTheFlagItWasRegisteredWith) {
    set_prompts_store(Json::parse(R"([{"id": "p1", "shortcut": "Alt+P", "useSelectedText": false}])"));
    start();
    // The stored flag changes; the registered handler keeps its own copy.
    set_prompts_store(Json::parse(R"([{"id": "p1", "shortcut": "Alt+P", "useSelectedText": true}])"));

    for (std::size_t round = 1; round <= 2; ++round) {
        hotkeys->press(combo("Alt+P"));
        hotkeys->release(combo("Alt+P"));
        ASSERT_TRUE(test::wait_for([&] { return openings() == round; })) << "round " << round;
        settle();
    }
    EXPECT_EQ(openings(), 2u);
    EXPECT_EQ(copy_keystrokes(), 0u);
    EXPECT_EQ(take_pending_prompt(), (PendingPrompt{"p1", "clipboard", "earlier text"}));
}

TEST_F(HandlersTest, AFailedOpeningLeavesNoLine) {
    keys->fail_begin("no keyboard");
    auto handler = handle_main_shortcut(app);
    auto printed = capture_output([&] {
        handler(ShortcutTrigger::Released);
        settle();
    });
    EXPECT_EQ(openings(), 1u);
    EXPECT_EQ(printed.out + printed.err, "");
    EXPECT_EQ(take_pending_prompt(), std::nullopt);
}

TEST_F(HandlersTest, AHandlerOutlivingItsApplicationDoesNothing) {
    auto handler = handle_prompt_shortcut(app, "p", true);
    settle();
    app.reset();
    handler(ShortcutTrigger::Released);
    EXPECT_EQ(openings(), 0u);
}

}  // namespace
}  // namespace mq
