#include <algorithm>
#include <fstream>
#include <functional>

#include "app/setup.hpp"
#include "app/tray_menu.hpp"
#include "app_fixture.hpp"
#include "shortcuts/registry.hpp"

namespace mq::testing {
namespace {

class ShellTest : public AppFixture {
protected:
    std::shared_ptr<fake::FakePageWindow> main_window() { return fakes_.windows->window("main"); }

    std::shared_ptr<fake::FakePageWindow> prompt_window() { return fakes_.windows->window("prompt"); }

    // Waits (bounded) until no task runs and the event loop has nothing queued, so that work a
    // test did not expect has landed before the test counts.
    bool settle() {
        for (int i = 0; i < 1000; ++i) {
            if (app_->tasks().running() == 0) {
                fakes_.loop->drain();
                if (app_->tasks().running() == 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(ShellTest, CloseRequestsOfTheTwoWindowsHideThemAndTellTheirPages) {
    const std::string told = R"(["event","mq://close-requested",null])";
    for (const char* label : {"main", "prompt"}) {
        auto window = fakes_.windows->window(label);
        ASSERT_TRUE(window->show());
        EXPECT_TRUE(window->request_close()) << label;
        EXPECT_FALSE(window->is_visible()) << label;
        EXPECT_NE(window->wait_for_message(told), "") << label;
    }
    WindowConfig other;
    other.label = "other";
    ASSERT_TRUE(app_->create_window(other));
    EXPECT_FALSE(fakes_.windows->window("other")->request_close());

    // A page asking for its own close goes the same way; only that window's page is told.
    auto reply = call("prompt", "plugin:window|close");
    ASSERT_TRUE(reply.ok) << reply.value;
    ASSERT_TRUE(settle());
    for (const char* label : {"main", "prompt"}) {
        const auto messages = fakes_.windows->window(label)->messages();
        const auto times = std::count_if(messages.begin(), messages.end(),
                                         [&](const std::string& m) { return m == told; });
        EXPECT_EQ(times, label == std::string("prompt") ? 2 : 1) << label;
    }
}

TEST_F(ShellTest, EveryWindowShowsTheIconOfTheContext) {
    const auto icon = fakes_.windows->default_icon();
    const auto& pixels = app_->context().default_window_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    EXPECT_EQ(icon.rgba.size(), 4096u);
    EXPECT_EQ(icon.rgba.data(), pixels.data()) << "the constant pixels, not a copy";
}

TEST_F(ShellTest, AFailedHideOnACloseRequestEndsTheProcess) {
    EXPECT_EXIT(
        {
            main_window()->fail_next("hide", "gone");
            main_window()->request_close();
        },
        ::testing::ExitedWithCode(101), "failed to hide window main: gone");
}

TEST_F(ShellTest, OnlyTheMainWindowGainingTheFocusRefreshesTheShortcuts) {
    write_data_file("global-shortcut.json", R"({"shortcut":"Alt+Shift+KeyU"})");
    app_->manage(std::make_shared<ShortcutRegistry>());
    main_window()->set_focused(false);
    prompt_window()->set_focused(true);
    main_window()->set_focused(true);
    // Every refresh has ended before counting: a second one would add its calls.
    ASSERT_TRUE(settle());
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

TEST_F(ShellTest, MenuIdsOfNoEntryAreIgnored) {
    app_->manage(std::make_shared<TrayPrompts>(std::vector<PromptMenuItem>{{"a", "A", true}}));
    fakes_.clipboard->set_text("clip");
    for (const char* ignored : {"prompt", "no_prompts", "Prompt_a", "", "promp", "show ", "Quit"}) {
        handle_tray_menu_event(app_, ignored);
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(prompt_window()->requests().empty());
    EXPECT_TRUE(prompt_window()->wait_for_message("open_prompt", 0).empty());
    EXPECT_TRUE(main_window()->requests().empty());
    EXPECT_TRUE(fakes_.keys->events().empty());
    EXPECT_EQ(fakes_.clipboard->text(), "clip");
    EXPECT_FALSE(fakes_.loop->quit_requested());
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

// The icon and its menu as setup builds them, driven the way a tray host delivers the pointer.
class TrayTest : public SetupTest {
protected:
    using Button = TrayIconEvent::Button;

    void SetUp() override {
        SetupTest::SetUp();
        install_tray_icon();
        write_data_file("prompts.json",
                        R"({"prompts":[{"id":"a","name":"A","useSelectedText":false},{"id":"a","name":"A2"}]})");
        ::testing::internal::CaptureStdout();
        auto done = setup_app(app_);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done) << done.error();
    }

    std::shared_ptr<fake::FakePageWindow> main_window() { return fakes_.windows->window("main"); }
    fake::FakeTray& tray() { return *fakes_.tray; }
};

// The press opens the menu; the release closes it, so that its hold on the pointer does not take
// the first click in "main".
TEST_F(TrayTest, ALeftClickShowsFocusesAndUnminimisesMainAndClosesTheMenuItsPressOpened) {
    main_window()->set_minimized(true);
    ASSERT_TRUE(main_window()->hide());
    tray().click(kTrayIconId, Button::Left);
    EXPECT_EQ(main_window()->requests(), (std::vector<std::string>{"hide", "show", "set_focus", "unminimize"}));
    EXPECT_TRUE(main_window()->is_visible());
    EXPECT_FALSE(main_window()->is_minimized());
    EXPECT_FALSE(tray().menu_open(kTrayIconId));
}

TEST_F(TrayTest, OnlyALeftClickOnTheIconActsOnMain) {
    struct Case {
        const char* name;
        std::function<void(fake::FakeTray&)> pointer;
        bool shows_main;
        bool menu_open;
    };
    const std::vector<Case> cases{
        {"left click on a shown main", [](auto& t) { t.click(kTrayIconId, Button::Left); }, true, false},
        {"left press alone", [](auto& t) { t.press(kTrayIconId, Button::Left); }, false, true},
        {"left press released on the menu",
         [](auto& t) {
             t.press(kTrayIconId, Button::Left);
             t.release(kTrayIconId, Button::Left, false);
         },
         false, true},
        {"right click", [](auto& t) { t.click(kTrayIconId, Button::Right); }, false, true},
        {"middle click", [](auto& t) { t.click(kTrayIconId, Button::Middle); }, false, false},
        {"right press, left release",
         [](auto& t) {
             t.press(kTrayIconId, Button::Right);
             t.release(kTrayIconId, Button::Left);
         },
         false, true},
    };
    for (const auto& c : cases) {
        tray().dismiss_menu(kTrayIconId);
        const auto before = main_window()->requests().size();
        c.pointer(tray());
        const auto requests = main_window()->requests();
        const std::vector<std::string> added(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end());
        const auto expected =
            c.shows_main ? std::vector<std::string>{"show", "set_focus", "unminimize"} : std::vector<std::string>{};
        EXPECT_EQ(added, expected) << c.name;
        EXPECT_EQ(tray().menu_open(kTrayIconId), c.menu_open) << c.name;
    }
}

TEST_F(TrayTest, TheOpenMenuShowsMainRunsPromptsAndQuits) {
    ASSERT_TRUE(main_window()->hide());
    EXPECT_FALSE(tray().choose(kTrayIconId, "show")) << "chosen from a closed menu";
    tray().click(kTrayIconId, Button::Right);
    ASSERT_TRUE(tray().choose(kTrayIconId, "show"));
    EXPECT_EQ(main_window()->requests(), (std::vector<std::string>{"hide", "show", "set_focus", "unminimize"}));
    EXPECT_FALSE(tray().menu_open(kTrayIconId));

    // Two entries share the id; the first prompt's flag holds: no capture, so no keystrokes.
    fakes_.clipboard->set_text("clip");
    tray().click(kTrayIconId, Button::Right);
    ASSERT_TRUE(tray().choose(kTrayIconId, "prompt_a"));
    EXPECT_NE(fakes_.windows->window("prompt")->wait_for_message(R"("prompt_id":"a","source":"clipboard","content":"clip")"), "");
    EXPECT_TRUE(fakes_.keys->events().empty());

    tray().click(kTrayIconId, Button::Right);
    ASSERT_TRUE(tray().choose(kTrayIconId, "quit"));
    fakes_.loop->drain();
    EXPECT_TRUE(fakes_.loop->quit_requested());
    EXPECT_EQ(fakes_.loop->exit_code(), 0);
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

TEST_F(ShellTest, TheConfigurationPageLearnsWhetherANotificationAreaShowsTheIconAndEachChange) {
    auto shown = [&] {
        auto reply = call("main", "notification_area_shown");
        EXPECT_TRUE(reply.ok) << reply.value;
        return reply.value;
    };
    EXPECT_EQ(shown(), Json(false)) << "no icon yet";
    ASSERT_TRUE(fakes_.tray->create_icon(kTrayIconId, RgbaImage{1, 1, {0, 0, 0, 0}}, build_tray_menu({}), {}, {}));
    ASSERT_TRUE(watch_notification_area(app_));
    EXPECT_EQ(shown(), Json(true));
    // The area goes, then one appears later and takes the icon: each change is told.
    for (bool embedded : {false, true}) {
        fakes_.tray->set_embedded(embedded);
        const std::string told = std::string(R"(["event","notification-area-changed",{"shown":)") +
                                 (embedded ? "true" : "false") + "}]";
        EXPECT_NE(main_window()->wait_for_message(told), "") << embedded;
        EXPECT_EQ(shown(), Json(embedded));
    }
    ASSERT_TRUE(settle());
    for (const auto& message : prompt_window()->messages()) {
        EXPECT_EQ(message.find("notification-area-changed"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace mq::testing
