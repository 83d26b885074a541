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

// Marks the document once it has rendered, then reports once in each phase whether the mark is
// still there: a new document (the page loaded again) has lost it. The probe comes every 100 ms,
// so a loaded machine may run it again before the first report is in.
std::string mark_document(int phase) {
    return R"JS((() => {
  const phase = )JS" + std::to_string(phase) + R"JS(;
  if (!window.__MQ_IPC__ || document.readyState !== "complete" || window.__mqReportedPhase === phase) return;
  const root = document.getElementById("root");
  if (!root || root.childElementCount === 0) return;
  const kept = window.__mqKeptMark === true;
  window.__mqKeptMark = true;
  window.__mqReportedPhase = phase;
  window.__MQ_IPC__.invoke("test_report", { phase, kept });
})();)JS";
}

TEST(PageKept, ClosingMainHidesItAndShowingItAgainFindsTheSameDocument) {
    testing::RealPlatform real("mq-page-kept");
    auto& loop = real.loop;
    int loads = 0;
    int phase = 1;
    Json report;
    App::Hooks hooks;
    hooks.window_events.push_back([&](const AppHandle& app, PageWindow& window, WindowEvent& event) {
        if (event.kind == WindowEvent::Kind::PageLoaded) ++loads;
        // The program's own answer to a close; its focus refresh needs the whole program.
        if (event.kind == WindowEvent::Kind::CloseRequested) handle_window_event(app, window, event);
    });
    hooks.command = testing::page_reports([&](const CommandInvocation& invocation) {
        // A late report of the phase before is not this phase's answer.
        if (invocation.args().value("phase", 0) != phase) return;
        report = invocation.args();
        loop->quit(0);
    });
    auto [app, main] = real.make_app_with_main(std::move(hooks));
    ASSERT_TRUE(main);
    PageWindow& window = *main;
    ASSERT_TRUE(window.show());
    ASSERT_EQ(testing::run_probing(*loop, {{&window, mark_document(phase)}}, std::chrono::seconds(30)), 0)
        << "the page never rendered";
    EXPECT_EQ(report.value("kept", true), false);

    ASSERT_TRUE(app->request_close(window));
    EXPECT_FALSE(window.is_visible());
    ASSERT_TRUE(window.show());
    phase = 2;
    ASSERT_EQ(testing::run_probing(*loop, {{&window, mark_document(phase)}}, std::chrono::seconds(30)), 0)
        << "the page never reported after the window came back";
    EXPECT_EQ(report.value("kept", false), true) << "the window came back with a new document";
    EXPECT_EQ(loads, 1);
    app.reset();
}

}  // namespace
}  // namespace mq
