// The scripted tray keeps the tray interface's promise: callbacks run on the event-loop thread,
// and the scripted user's call returns once they have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_desktop.hpp"
#include "platform/fake/fake_main_loop.hpp"

namespace mq {
namespace {

TEST(FakeTray, PointerAndMenuCallbacksRunOnTheEventLoopThreadBeforeTheCallReturns) {
    auto loop = std::make_shared<fake::FakeMainLoop>();
    fake::FakeTray tray(loop);
    std::vector<std::string> seen;  // what ran, and where
    const auto where = [&] { return loop->is_main_thread() ? "on the loop" : "on the caller's thread"; };
    MenuEntry quit{MenuEntry::Kind::Item, "quit", "Quit"};
    ASSERT_TRUE(tray.create_icon(
        "icon", RgbaImage{1, 1, {0, 0, 0, 0}}, {quit},
        [&](const std::string& entry) { seen.push_back("menu " + entry + " " + where()); },
        [&](const TrayIconEvent& event) {
            seen.push_back(std::string(event.pressed ? "press " : "release ") + where());
            // The program opens the menu from the press, on the loop, as with a real tray.
            if (event.pressed && event.button == TrayIconEvent::Button::Right) (void)tray.open_menu("icon");
        }));

    tray.click("icon", TrayIconEvent::Button::Left);
    tray.press("icon", TrayIconEvent::Button::Right);
    EXPECT_TRUE(tray.menu_open("icon"));
    EXPECT_TRUE(tray.choose("icon", "quit"));

    EXPECT_EQ(seen, (std::vector<std::string>{"press on the loop", "release on the loop", "press on the loop",
                                               "menu quit on the loop"}));
}

}  // namespace
}  // namespace mq
