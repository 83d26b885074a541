// The rules of the start's page loads, on windows of the scripted platform built directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>

#include "framework/start_pages.hpp"
#include "platform/fake/fake_windows.hpp"

namespace mq::testing {
namespace {

using std::chrono::milliseconds;

class StartPageLoadsTest : public ::testing::Test {
protected:
    // Makes a window through the rules, as the application does, and keeps it by label.
    std::shared_ptr<fake::FakePageWindow> make(const std::string& label, bool visible = false) {
        WindowConfig config;
        config.label = label;
        config.url = label + ".html";
        config.visible = visible;
        std::shared_ptr<fake::FakePageWindow> made;
        auto window = loads_.make_window(config, [&](const WindowConfig& built) -> Result<std::shared_ptr<PageWindow>> {
            made = std::make_shared<fake::FakePageWindow>(built, nullptr);
            return std::shared_ptr<PageWindow>(made);
        });
        EXPECT_TRUE(window);
        windows_[label] = made;
        return made;
    }

    static long count(const fake::FakePageWindow& window, const std::string& request) {
        auto requests = window.requests();
        return std::count(requests.begin(), requests.end(), request);
    }

    StartPageLoads loads_;
    std::map<std::string, std::shared_ptr<fake::FakePageWindow>> windows_;
};

// Two shown windows: each shows on its own page's load, once; the held page loads only after
// the last of them, once.
TEST_F(StartPageLoadsTest, ShownWindowsShowOnTheirLoadAndHeldPagesWaitForTheLastOfThem) {
    loads_.begin({"main", "side"});
    auto main = make("main");
    auto side = make("side");
    auto held = make("prompt");
    EXPECT_TRUE(main->page_loaded());
    EXPECT_TRUE(side->page_loaded());
    EXPECT_FALSE(held->page_loaded());

    loads_.page_loaded(*main);
    EXPECT_TRUE(main->is_visible());
    EXPECT_FALSE(side->is_visible());
    EXPECT_FALSE(held->page_loaded()) << "the held page loaded before every shown page had";

    loads_.page_loaded(*side);
    EXPECT_TRUE(side->is_visible());
    EXPECT_TRUE(held->page_loaded());
    EXPECT_FALSE(held->is_visible());

    // Later loads (a page loaded again) show nothing again and load nothing again.
    ASSERT_TRUE(main->hide());
    loads_.page_loaded(*main);
    loads_.page_loaded(*held);
    EXPECT_FALSE(main->is_visible());
    EXPECT_FALSE(held->is_visible());
    EXPECT_EQ(count(*main, "show"), 1);
    EXPECT_EQ(count(*held, "load_page"), 1);
}

TEST_F(StartPageLoadsTest, OnlyHiddenWindowsOtherThanTheShownOnesAreHeldAndOnlyWhileAShownPageLoads) {
    loads_.begin({"main"});
    auto main = make("main");
    EXPECT_TRUE(make("visible", true)->page_loaded()) << "a window made visible was held";
    EXPECT_FALSE(make("hidden")->page_loaded());
    loads_.page_loaded(*main);
    EXPECT_TRUE(make("after")->page_loaded()) << "a window made once the shown pages had loaded was held";

    StartPageLoads none;
    none.begin({});
    EXPECT_TRUE(none.loaded());
    auto alone = none.make_window(WindowConfig{}, [](const WindowConfig& built) -> Result<std::shared_ptr<PageWindow>> {
        return std::shared_ptr<PageWindow>(std::make_shared<fake::FakePageWindow>(built, nullptr));
    });
    ASSERT_TRUE(alone);
    EXPECT_TRUE(static_cast<fake::FakePageWindow&>(*alone.value()).page_loaded()) << "held with no shown window";
}

// The start is over only when the shown pages and the held ones have each loaded once; a
// waiter on another thread is let go then, not before, and a bounded wait ends without it.
TEST_F(StartPageLoadsTest, TheStartIsLoadedOnlyOnceEveryShownAndHeldPageHasLoaded) {
    EXPECT_TRUE(loads_.loaded()) << "nothing to wait for before the start";
    loads_.begin({"main"});
    auto main = make("main");
    auto held = make("prompt");
    EXPECT_FALSE(loads_.loaded());
    EXPECT_FALSE(loads_.wait_loaded(milliseconds(1)));

    auto waiter = std::async(std::launch::async, [this] { return loads_.wait_loaded(milliseconds(60'000)); });
    loads_.page_loaded(*main);
    EXPECT_FALSE(loads_.loaded()) << "the held page has not loaded yet";
    // Only a fault can end the wait here; a slow machine can only hide one.
    EXPECT_EQ(waiter.wait_for(milliseconds(200)), std::future_status::timeout);

    loads_.page_loaded(*held);
    EXPECT_TRUE(loads_.loaded());
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

}  // namespace
}  // namespace mq::testing
