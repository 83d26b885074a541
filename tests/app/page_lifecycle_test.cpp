// The configuration window's page: "main" shows at start only once its page has loaded, and the
// prompt page starts loading only then; closing either window hides it and keeps its page.
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "app/tray_menu.hpp"
#include "app_fixture.hpp"
#include "prompt_window/opener.hpp"

namespace mq::testing {
namespace {

class PageKeptTest : public AppFixture {};

// A close only hides: the page is never asked for again, nor dropped, whichever way the window
// comes back.
TEST_F(PageKeptTest, ClosingAWindowHidesItAndKeepsItsPage) {
    struct Case {
        const char* label;
        std::function<void(const AppHandle&)> bring_back;
    };
    const Case cases[] = {
        {"main", [](const AppHandle& app) { handle_tray_menu_event(app, "show"); }},
        {"prompt", [](const AppHandle& app) { ASSERT_TRUE(capture_and_open_prompt(app, PromptContext{"p", false})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto window = fakes_.windows->window(c.label);
        ASSERT_TRUE(window->show());
        const auto before = window->requests().size();
        EXPECT_TRUE(window->request_close()) << "the window was let go instead of hidden";
        EXPECT_FALSE(window->is_visible());
        EXPECT_TRUE(window->page_loaded());
        c.bring_back(app_);
        EXPECT_TRUE(window->is_visible());
        EXPECT_TRUE(window->page_loaded());
        auto requests = window->requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "load_page"), 0);
        EXPECT_EQ(requests.front(), "hide");
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "show"), 1);
    }
}

class StartTest : public AppFixture {
protected:
    StartTest() { start_as_run_does_ = true; }

    static long loads(const fake::FakePageWindow& window) {
        auto requests = window.requests();
        return std::count(requests.begin(), requests.end(), "load_page");
    }
};

// Both pages share one web process: the prompt page's scripts wait for the configuration
// page, unless an opening needs the prompt window before that; either way the page loads once.
TEST_F(StartTest, ThePromptPageLoadsOnceMainsPageHasLoaded) {
    auto prompt = fakes_.windows->window("prompt");
    EXPECT_FALSE(prompt->page_loaded());
    fakes_.windows->window("main")->page_finishes_loading();
    EXPECT_TRUE(prompt->page_loaded());
    EXPECT_EQ(loads(*prompt), 1);
    EXPECT_FALSE(prompt->is_visible());
}

// The shared web process must not show the prompt window while the start's pages still load.
TEST_F(StartTest, AnOpeningBeforeThePagesOfTheStartHaveLoadedWaitsForThemThenShowsThePromptWindow) {
    auto prompt = fakes_.windows->window("prompt");
    auto opening = std::async(std::launch::async, [this] { return capture_and_open_prompt(app_, PromptContext{"p", false}); });
    // Only a fault can end the opening here; a slow machine can only hide one.
    EXPECT_EQ(opening.wait_for(std::chrono::seconds(1)), std::future_status::timeout) << "the opening did not wait";
    EXPECT_FALSE(prompt->is_visible());
    EXPECT_FALSE(prompt->page_loaded());
    // Main's page loaded: the prompt page loads, and the window waits for it too.
    fakes_.windows->window("main")->page_finishes_loading();
    EXPECT_TRUE(prompt->page_loaded());
    EXPECT_EQ(opening.wait_for(std::chrono::seconds(1)), std::future_status::timeout) << "the opening did not wait for the prompt page";
    EXPECT_FALSE(prompt->is_visible());
    prompt->page_finishes_loading();
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(opening.get());
    EXPECT_TRUE(prompt->is_visible());
    EXPECT_EQ(loads(*prompt), 1);
}

TEST_F(StartTest, AWindowMadeOnceTheStartIsOverLoadsItsPageAtOnce) {
    fakes_.windows->window("main")->page_finishes_loading();
    WindowConfig later;
    later.label = "later";
    later.url = "later.html";
    later.visible = false;
    ASSERT_TRUE(app_->create_window(later));
    EXPECT_TRUE(fakes_.windows->window("later")->page_loaded());
    EXPECT_EQ(loads(*fakes_.windows->window("later")), 0);
}

TEST_F(StartTest, MainShowsOnlyOnceItsPageHasLoadedAndOnlyThen) {
    auto main = fakes_.windows->window("main");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->is_visible());
    main->page_finishes_loading();
    EXPECT_TRUE(main->is_visible());

    // Later loads (the page loaded again after its web process ended) leave the window as it is.
    ASSERT_TRUE(main->request_close());
    main->page_finishes_loading();
    EXPECT_FALSE(main->is_visible());
    // The prompt window is built hidden and stays so when its page loads.
    auto prompt = fakes_.windows->window("prompt");
    prompt->page_finishes_loading();
    EXPECT_FALSE(prompt->is_visible());
}

}  // namespace
}  // namespace mq::testing
