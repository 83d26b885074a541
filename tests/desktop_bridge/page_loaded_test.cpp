// A window waiting for its page (the configuration window at start) hears that the page has
// loaded only once the page's own load event has fired: its module scripts have run by then, so
// the window does not show an empty frame while they run.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "desktop_bridge/probe_loop.hpp"
#include "desktop_bridge/real_platform.hpp"
#include "framework/app.hpp"

namespace mq {
namespace {

double wall_clock_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Once the page is complete, reports when its load event began, on the wall clock.
constexpr const char* kReportLoadEvent = R"JS((() => {
  if (!window.__MQ_IPC__ || window.__reported || document.readyState !== "complete") return;
  window.__reported = true;
  const navigation = performance.getEntriesByType("navigation")[0];
  window.__MQ_IPC__.invoke("test_report", { loadEventStart: performance.timeOrigin + navigation.loadEventStart });
})();)JS";

TEST(PageLoaded, ComesOnceThePageHasFiredItsLoadEvent) {
    testing::RealPlatform real("mq-page-loaded");
    auto& loop = real.loop;
    std::optional<double> heard_at;
    std::optional<double> load_event_at;
    App::Hooks hooks;
    hooks.window_events.push_back([&](const AppHandle&, PageWindow&, WindowEvent& event) {
        if (event.kind != WindowEvent::Kind::PageLoaded || heard_at) return;
        heard_at = wall_clock_ms();
        if (load_event_at) loop->quit(0);
    });
    hooks.command = testing::page_reports([&](const CommandInvocation& invocation) {
        load_event_at = invocation.args().value("loadEventStart", 0.0);
        if (heard_at) loop->quit(0);
    });
    // The configuration page: a module script of some hundred KB that takes a while to run.
    auto [app, main] = real.make_app_with_main(std::move(hooks));
    ASSERT_TRUE(main);

    const int code = testing::run_probing(*loop, {{main.get(), kReportLoadEvent}}, std::chrono::seconds(30));
    ASSERT_EQ(code, 0) << "the page did not report, or no load was heard";
    ASSERT_TRUE(heard_at && load_event_at);
    // Both are wall-clock times of this machine; the page's are whole milliseconds.
    EXPECT_GE(*heard_at + 2.0, *load_event_at) << "heard " << (*load_event_at - *heard_at) << " ms before the load event";
}

}  // namespace
}  // namespace mq
