// A released page asked for again before its empty document has arrived (the configuration
// window closed and brought back at once from the tray) comes back whole: the window does not
// end on the empty document.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "base/page_bridge.hpp"
#include "desktop_bridge/probe_loop.hpp"
#include "desktop_bridge/real_platform.hpp"
#include "framework/app.hpp"

namespace mq {
namespace {

// Reports the document's address and whether the page has rendered into its root.
constexpr const char* kReportDocument = R"JS((() => {
  if (!window.__MQ_IPC__ || document.readyState !== "complete") return;
  const root = document.getElementById("root");
  window.__MQ_IPC__.invoke("test_report", { href: location.href, rendered: !!root && root.childElementCount > 0 });
})();)JS";

TEST(PageRelease, APageAskedForAgainBeforeItsEmptyDocumentArrivesComesBack) {
    struct Case {
        const char* how;
        std::function<void(PageWindow&)> ask_again;
    };
    const Case cases[] = {
        {"shown", [](PageWindow& window) { EXPECT_TRUE(window.show()); }},
        {"loaded while hidden", [](PageWindow& window) { window.load_page(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        testing::RealPlatform real("mq-page-release");
        auto& loop = real.loop;
        int loads = 0;
        Json report;
        App::Hooks hooks;
        hooks.window_events.push_back([&](const AppHandle&, PageWindow&, WindowEvent& event) {
            if (event.kind != WindowEvent::Kind::PageLoaded) return;
            ++loads;
            loop->quit(0);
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
        const WindowConfig config = real.hidden_main(*app);
        auto created = app->create_window(config);
        ASSERT_TRUE(created);
        PageWindow& window = *created.value();
        ASSERT_EQ(testing::run_probing(*loop, {}, std::chrono::seconds(30)), 0) << "the page never loaded";

        // Both on the event loop's thread, so the empty document cannot have arrived in between.
        window.release_page();
        c.ask_again(window);
        ASSERT_EQ(testing::run_probing(*loop, {}, std::chrono::seconds(30)), 0) << "the page never loaded again";
        EXPECT_EQ(loads, 2);

        ASSERT_EQ(testing::run_probing(*loop, {{&window, kReportDocument}}, std::chrono::seconds(30)), 0)
            << "the document never reported";
        EXPECT_EQ(report.value("href", ""), std::string(kAssetOrigin) + "/" + config.url);
        EXPECT_EQ(report.value("rendered", false), true);
        app.reset();
    }
}

}  // namespace
}  // namespace mq
