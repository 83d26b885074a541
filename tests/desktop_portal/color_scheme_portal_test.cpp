// The "system" theme follows the Settings portal: a stand-in portal of ours on the test session
// bus answers the colour scheme and announces changes; GTK's dark preference, and with it a web
// page's prefers-color-scheme, follows; with no portal nothing changes.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop_portal/stand_in_portal.hpp"
#include "platform/linux/color_scheme_portal.hpp"
#include "time_scale.hpp"

namespace mq::linux_backend {
namespace {

using testing::StandInPortal;

// Runs the default main context until `done` holds, for at most 10 s (scaled).
bool wait_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + test_time::scaled(std::chrono::milliseconds(10'000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

bool prefer_dark() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
}

// A web page whose prefers-color-scheme is asked for.
class SchemePage {
public:
    SchemePage() {
        window_ = gtk_offscreen_window_new();
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                         }),
                         &loaded_);
        webkit_web_view_load_html(view_, "<html><body>scheme</body></html>", "about:blank");
    }
    ~SchemePage() { gtk_widget_destroy(window_); }
    bool wait_loaded() {
        return wait_until([this] { return loaded_; });
    }
    // Whether the page matches prefers-color-scheme: dark; nullopt when the script gave no answer.
    std::optional<bool> dark() {
        struct Answer {
            bool done = false;
            std::optional<bool> dark;
        } answer;
        webkit_web_view_evaluate_javascript(
            view_, "matchMedia('(prefers-color-scheme: dark)').matches", -1, nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Answer*>(data);
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                    out->dark = jsc_value_to_boolean(value) != FALSE;
                    g_object_unref(value);
                }
                out->done = true;
            },
            &answer);
        if (!wait_until([&] { return answer.done; })) return std::nullopt;
        return answer.dark;
    }

private:
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool loaded_ = false;
};

class ColorSchemePortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    }
};

TEST(ColorScheme, OneIsDarkTwoIsLightAnythingElseNoPreference) {
    EXPECT_EQ(prefers_dark(1), true);
    EXPECT_EQ(prefers_dark(2), false);
    for (std::uint32_t none : {0u, 3u, 0xffffffffu}) EXPECT_EQ(prefers_dark(none), std::nullopt) << none;
}

TEST_F(ColorSchemePortalTest, DarkAtStartThenFollowsEachChangeIntoThePage) {
    StandInPortal portal(1);
    ASSERT_TRUE(portal.owned());
    SchemePage page;
    ASSERT_TRUE(page.wait_loaded());
    ASSERT_EQ(page.dark(), false);

    auto follower = ColorSchemePortal::on_session_bus();
    ASSERT_TRUE(follower);
    ASSERT_TRUE(wait_until([&] { return follower->has_read(); }));
    EXPECT_EQ(portal.reads(), 1);
    EXPECT_TRUE(prefer_dark());
    EXPECT_TRUE(wait_until([&] { return page.dark() == true; })) << "the page did not turn dark";

    portal.announce(2);
    EXPECT_TRUE(wait_until([] { return !prefer_dark(); })) << "no switch to light";
    EXPECT_TRUE(wait_until([&] { return page.dark() == false; })) << "the page did not turn light";

    portal.announce(1);
    EXPECT_TRUE(wait_until([] { return prefer_dark(); })) << "no switch back to dark";
    EXPECT_TRUE(wait_until([&] { return page.dark() == true; })) << "the page did not turn dark again";

    // Other settings are not the colour scheme; "no preference" gives GTK its own choice back.
    portal.announce_other("org.freedesktop.appearance", "accent-color");
    portal.announce_other("org.gnome.desktop.interface", "color-scheme");
    portal.announce(0);
    EXPECT_TRUE(wait_until([] { return !prefer_dark(); })) << "no preference kept dark";
}

TEST_F(ColorSchemePortalTest, WithoutAPortalTheThemeStaysAsGtkHasIt) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    auto follower = ColorSchemePortal::on_session_bus();
    ASSERT_TRUE(follower);
    ASSERT_TRUE(wait_until([&] { return follower->has_read(); }));
    EXPECT_TRUE(prefer_dark());
}

}  // namespace
}  // namespace mq::linux_backend
