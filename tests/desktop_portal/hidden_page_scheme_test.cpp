// The configuration page in its real web view, its window hidden, follows a change of the
// desktop's colour scheme before the window is shown again: its first frame then has the new
// colours. The view tells a hidden page's media queries at once, their change events only once
// the window is shown.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop_bridge/probe_loop.hpp"
#include "desktop_bridge/real_platform.hpp"
#include "desktop_portal/stand_in_portal.hpp"
#include "framework/services/core.hpp"
#include "platform/linux/color_scheme_portal.hpp"

namespace mq {
namespace {

constexpr const char* kReportTheme = R"JS((() => {
  if (!window.__MQ_IPC__ || document.readyState === "loading") return;
  window.__MQ_IPC__.invoke("test_report", { theme: document.documentElement.className });
})();)JS";

TEST(HiddenPageScheme, AHiddenConfigurationPageTakesTheNewSchemeBeforeItsWindowIsShown) {
    testing::RealPlatform real("mq-hidden-scheme");
    auto& loop = real.loop;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    testing::StandInPortal portal(2);
    ASSERT_TRUE(portal.owned());
    auto follower = linux_backend::ColorSchemePortal::on_session_bus();
    ASSERT_TRUE(follower);

    std::string theme;
    std::string wanted = "light";
    App::Hooks hooks;
    hooks.command = [&](CommandInvocation invocation) {
        if (invocation.name() == "test_report") {
            theme = invocation.args().value("theme", "");
            if (theme == wanted && follower->has_read()) loop->quit(0);
        }
        invocation.reject("not in this test");
        return true;
    };
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(make_event_service());
    auto app = real.make_app(std::move(hooks), std::move(services));
    ASSERT_TRUE(app);
    auto main = app->create_window(real.hidden_main(*app));
    ASSERT_TRUE(main);
    PageWindow& window = *main.value();

    ASSERT_EQ(testing::run_probing(*loop, {{&window, kReportTheme}}, std::chrono::seconds(60)), 0)
        << "the page did not theme itself light; it shows \"" << theme << "\"";
    ASSERT_FALSE(window.is_visible());

    wanted = "dark";
    portal.announce(1);
    EXPECT_EQ(testing::run_probing(*loop, {{&window, kReportTheme}}, std::chrono::seconds(30)), 0)
        << "the hidden page kept \"" << theme << "\"";
    EXPECT_FALSE(window.is_visible());
}

}  // namespace
}  // namespace mq
