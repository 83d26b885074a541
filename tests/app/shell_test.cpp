#include <fstream>

#include "app/setup.hpp"
#include "app/tray_menu.hpp"
#include "app_fixture.hpp"
#include "shortcuts/registry.hpp"

namespace mq::testing {
namespace {

class ShellTest : public AppFixture {
protected:
    std::shared_ptr<fake::FakePageWindow> main_window() { return fakes_.windows->window("main"); }

    // Waits (bounded) until the scripted hotkeys saw `count` calls.
    bool hotkey_calls_reach(std::size_t count) {
        for (int i = 0; i < 500; ++i) {
            if (fakes_.hotkeys->calls().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(ShellTest, CloseRequestsOfTheTwoWindowsHideThem) {
    for (const char* label : {"main", "prompt"}) {
        auto window = fakes_.windows->window(label);
        ASSERT_TRUE(window->show());
        EXPECT_TRUE(window->request_close()) << label;
        EXPECT_FALSE(window->is_visible()) << label;
    }
    WindowConfig other;
    other.label = "other";
    ASSERT_TRUE(app_->create_window(other));
    EXPECT_FALSE(fakes_.windows->window("other")->request_close());
}

TEST_F(ShellTest, AFailedHideOnACloseRequestEndsTheProcess) {
    EXPECT_EXIT(
        {
            main_window()->fail_next("hide", "gone");
            main_window()->request_close();
        },
        ::testing::ExitedWithCode(101), "failed to hide window main: gone");
}

TEST_F(ShellTest, TheMainWindowGainingTheFocusRefreshesTheShortcuts) {
    write_data_file("global-shortcut.json", R"({"shortcut":"Alt+Shift+KeyU"})");
    app_->manage(std::make_shared<ShortcutRegistry>());
    main_window()->set_focused(false);
    fakes_.windows->window("prompt")->set_focused(true);
    main_window()->set_focused(true);
    ASSERT_TRUE(hotkey_calls_reach(1));
    auto calls = fakes_.hotkeys->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, fake::HotkeyCall::Kind::Register);
    EXPECT_EQ(calls[0].combo.code, "KeyU");
}

TEST_F(ShellTest, ASecondStartOnlyAsksTheMainWindowForTheFocus) {
    ASSERT_TRUE(main_window()->hide());
    handle_second_instance(app_, {"marrowquill", "--ignored"}, "/tmp");
    EXPECT_EQ(main_window()->requests(), (std::vector<std::string>{"hide", "set_focus"}));
    EXPECT_FALSE(main_window()->is_visible());
}

TEST_F(ShellTest, MenuListsThePromptsOrSaysThereAreNone) {
    auto entry_ids = [](const std::vector<MenuEntry>& entries) {
        std::vector<std::string> ids;
        for (const auto& entry : entries) ids.push_back(entry.kind == MenuEntry::Kind::Separator ? "-" : entry.id + ":" + entry.text);
        return ids;
    };
    auto empty = build_tray_menu({});
    EXPECT_EQ(entry_ids(empty), (std::vector<std::string>{"show:Show Configuration", "-", ":Prompts", "quit:Quit"}));
    ASSERT_EQ(empty[2].children.size(), 1u);
    EXPECT_EQ(empty[2].children[0].id, "no_prompts");
    EXPECT_EQ(empty[2].children[0].text, "No prompts configured");
    EXPECT_FALSE(empty[2].children[0].enabled);

    auto two = build_tray_menu({{"a", "Fix_grammar", true}, {"a", "Again", false}});
    EXPECT_EQ(entry_ids(two[2].children), (std::vector<std::string>{"prompt_a:Fix_grammar", "prompt_a:Again"}));
}

TEST_F(ShellTest, MenuEntriesShowQuitAndOpenPrompts) {
    app_->manage(std::make_shared<TrayPrompts>(std::vector<PromptMenuItem>{{"a", "A", false}, {"a", "A2", true}}));
    ASSERT_TRUE(main_window()->hide());
    handle_tray_menu_event(app_, "show");
    EXPECT_EQ(main_window()->requests(), (std::vector<std::string>{"hide", "show", "set_focus", "unminimize"}));

    // The first item with the id gives the flag: no capture, so no keystrokes.
    fakes_.clipboard->set_text("clip");
    handle_tray_menu_event(app_, "prompt_a");
    EXPECT_NE(fakes_.windows->window("prompt")->wait_for_script(R"("prompt_id":"a","source":"clipboard","content":"clip")"), "");
    EXPECT_TRUE(fakes_.keys->events().empty());

    for (const char* ignored : {"prompt", "no_prompts", "Prompt_a"}) handle_tray_menu_event(app_, ignored);
    handle_tray_menu_event(app_, "quit");
    fakes_.loop->drain();
    EXPECT_TRUE(fakes_.loop->quit_requested());
    EXPECT_EQ(fakes_.loop->exit_code(), 0);
}

TEST_F(ShellTest, OnlyALeftButtonReleaseOnTheIconShowsTheMainWindow) {
    handle_notification_icon_event(app_, {TrayIconEvent::Button::Left, true});
    handle_notification_icon_event(app_, {TrayIconEvent::Button::Right, false});
    EXPECT_TRUE(main_window()->requests().empty());
    handle_notification_icon_event(app_, {TrayIconEvent::Button::Left, false});
    EXPECT_EQ(main_window()->requests(), (std::vector<std::string>{"show", "set_focus", "unminimize"}));
}

TEST_F(ShellTest, UpdatingTheTrayPromptsReplacesTheListThenTheMenu) {
    // No icon yet: the list is still replaced.
    auto reply = call("main", "update_tray_prompts", {{"prompts", Json::parse(R"([{"id":"x","name":"X","use_selected_text":false}])")}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_FALSE(app_->state<TrayPrompts>()->use_selected_text("x"));

    ASSERT_TRUE(fakes_.tray->create_icon(kTrayIconId, RgbaImage{1, 1, {0, 0, 0, 0}}, build_tray_menu({}), {}, {}));
    reply = call("main", "update_tray_prompts", {{"prompts", Json::parse(R"([["y","Y"]])")}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(fakes_.tray->menu(kTrayIconId)[2].children[0].id, "prompt_y");
    EXPECT_TRUE(app_->state<TrayPrompts>()->use_selected_text("x"));  // no longer in the list: capture on
}

class SetupTest : public AppFixture {
protected:
    void SetUp() override {
        create_prompt_window_ = false;
        AppFixture::SetUp();
    }
    void install_tray_icon() {
        auto icons = root_ / "resources" / "icons";
        std::filesystem::create_directories(icons);
        std::filesystem::copy_file(std::filesystem::path(MQ_SOURCE_DIR) / "icons" / "tray.png", icons / "tray.png");
    }
};

TEST_F(SetupTest, BuildsStatesIconAndHiddenPromptWindow) {
    install_tray_icon();
    write_data_file("prompts.json", R"({"prompts":[{"id":"p","name":"Polish","shortcut":"Alt+KeyP"}]})");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(setup_app(app_));
    std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("Registered prompt shortcut: Alt+KeyP for prompt: p\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("Prompt window created successfully (hidden)\n")) << out;
    EXPECT_TRUE(app_->state<PreviousFocus>());
    EXPECT_TRUE(app_->state<ShortcutRegistry>());
    EXPECT_EQ(fakes_.tray->menu(kTrayIconId)[2].children[0].text, "Polish");
    auto prompt = fakes_.windows->window("prompt");
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(prompt->is_visible());
    EXPECT_EQ(prompt->config().url, "prompt.html");
}

TEST_F(SetupTest, AMissingTrayImageFailsSetupAfterTheShortcuts) {
    write_data_file("global-shortcut.json", R"({"shortcut":"Alt+KeyG"})");
    auto done = setup_app(app_);
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find("tray.png"), std::string::npos);
    EXPECT_EQ(fakes_.hotkeys->registered().size(), 1u);
    EXPECT_FALSE(fakes_.windows->window("prompt"));
}

TEST_F(SetupTest, AFailingPromptWindowIsPrintedAndFailsSetup) {
    install_tray_icon();
    fakes_.windows->fail_next_creation("no web view");
    ::testing::internal::CaptureStderr();
    auto done = setup_app(app_);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "no web view");
    EXPECT_NE(err.find("Failed to create prompt window: no web view\n"), std::string::npos);
}

}  // namespace
}  // namespace mq::testing

namespace mq::testing {
namespace {

TEST_F(ShellTest, WithoutANotificationAreaASecondStartShowsTheMainWindow) {
    ASSERT_TRUE(fakes_.tray->create_icon(kTrayIconId, RgbaImage{1, 1, {0, 0, 0, 0}}, build_tray_menu({}), {}, {}));
    fakes_.tray->set_embedded(false);
    ASSERT_TRUE(main_window()->hide());
    handle_second_instance(app_, {}, "");
    EXPECT_EQ(main_window()->requests(), (std::vector<std::string>{"hide", "show", "set_focus", "unminimize"}));
    EXPECT_TRUE(main_window()->is_visible());
}

}  // namespace
}  // namespace mq::testing
