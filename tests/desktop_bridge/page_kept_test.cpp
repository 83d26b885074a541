// Closing the configuration window on the real view only hides it: the page's document and its
// script state are the same when the window is shown again, and it does not load a second time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/window_events.hpp"
#include "desktop_bridge/probe_loop.hpp"
#include "desktop_bridge/real_platform.hpp"
#include "framework/app.hpp"

namespace mq {
namespace {

// Marks the document once it has rendered, then reports whether the mark is still there: a new
// document (the page loaded again) has lost it.
constexpr const char* kMarkDocument = R"JS((() => {
  if (!window.__MQ_IPC__ || document.readyState !== "complete") return;
  const root = document.getElementById("root");
  if (!root || root.childElementCount === 0) return;
  const kept = window.__mqKeptMark === true;
  window.__mqKeptMark = true;
  window.__MQ_IPC__.invoke("test_report", { kept });
})();)JS";

TEST(PageKept, ClosingMainHidesItAndShowingItAgainFindsTheSameDocument) {
    testing::RealPlatform real("mq-page-kept");
    auto& loop = real.loop;
    int loads = 0;
    Json report;
    App::Hooks hooks;
    hooks.window_events.push_back([&](const AppHandle& app, PageWindow& window, WindowEvent& event) {
        if (event.kind == WindowEvent::Kind::PageLoaded) ++loads;
        // The program's own answer to a close; its focus refresh needs the whole program.
        if (event.kind == WindowEvent::Kind::CloseRequested) handle_window_event(app, window, event);
    });
    hooks.command = [&](CommandInvocation invocation) {
        if (invocation.name() == "test_report") {
            report = invocation.args();
            loop->quit(0);
        }
        invocation.reject("not in this test");
        return true;
    };
    auto app = real.make_app(std::move(hooks));
    ASSERT_TRUE(app);
    auto created = app->create_window(real.hidden_main(*app));
    ASSERT_TRUE(created);
    PageWindow& window = *created.value();
    ASSERT_TRUE(window.show());
    ASSERT_EQ(testing::run_probing(*loop, {{&window, kMarkDocument}}, std::chrono::seconds(30)), 0)
        << "the page never rendered";
    EXPECT_EQ(report.value("kept", true), false);

    ASSERT_TRUE(app->request_close(window));
    EXPECT_FALSE(window.is_visible());
    ASSERT_TRUE(window.show());
    report = Json();
    ASSERT_EQ(testing::run_probing(*loop, {{&window, kMarkDocument}}, std::chrono::seconds(30)), 0)
        << "the page never reported after the window came back";
    EXPECT_EQ(report.value("kept", false), true) << "the window came back with a new document";
    EXPECT_EQ(loads, 1);
    app.reset();
}

}  // namespace
}  // namespace mq
