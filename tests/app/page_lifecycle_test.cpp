// The configuration window's page: "main" shows at start only once its page has loaded, and the
// prompt page starts loading only then; the page is dropped while "main" is hidden and comes back
// when it is shown; the prompt page stays loaded, and a page with unsaved input keeps itself.
#include <algorithm>

#include "app/tray_menu.hpp"
#include "app_fixture.hpp"
#include "prompt_window/opener.hpp"

namespace mq::testing {
namespace {

class PageReleaseTest : public AppFixture {
protected:
    std::shared_ptr<fake::FakePageWindow> window(const char* label) { return fakes_.windows->window(label); }

    static long count(const std::vector<std::string>& requests, const std::string& request) {
        return std::count(requests.begin(), requests.end(), request);
    }

    static std::vector<std::string> after(const std::vector<std::string>& requests, const std::string& first) {
        auto at = std::find(requests.begin(), requests.end(), first);
        return {at, requests.end()};
    }
};

TEST_F(PageReleaseTest, MainDropsItsPageWhenClosedAndLoadsItBeforeItShowsAgain) {
    auto main = window("main");
    ASSERT_TRUE(main->show());
    ASSERT_TRUE(main->request_close());
    EXPECT_FALSE(main->page_loaded());

    handle_tray_menu_event(app_, "show");
    EXPECT_TRUE(main->page_loaded());
    EXPECT_EQ(after(main->requests(), "release_page"),
              (std::vector<std::string>{"release_page", "load_page", "show", "set_focus", "unminimize"}));
}

TEST_F(PageReleaseTest, ThePromptPageAndAPageWithUnsavedInputStayLoaded) {
    auto prompt = window("prompt");
    ASSERT_TRUE(prompt->show());
    ASSERT_TRUE(prompt->request_close());
    EXPECT_TRUE(prompt->page_loaded());
    EXPECT_EQ(count(prompt->requests(), "release_page"), 0);

    auto main = window("main");
    main->set_page_keeps_itself(true);
    ASSERT_TRUE(main->show());
    ASSERT_TRUE(main->request_close());
    EXPECT_TRUE(main->page_loaded());
    handle_tray_menu_event(app_, "show");
    EXPECT_EQ(count(main->requests(), "load_page"), 0);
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

TEST_F(StartTest, AnOpeningBeforeMainsPageHasLoadedLoadsThePromptPageWithItsWindow) {
    auto prompt = fakes_.windows->window("prompt");
    ASSERT_TRUE(capture_and_open_prompt(app_, PromptContext{"p", false}));
    EXPECT_TRUE(prompt->page_loaded());
    EXPECT_TRUE(prompt->is_visible());
    fakes_.windows->window("main")->page_finishes_loading();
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

    // Later loads (the page brought back after a release) leave the window as it is.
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
