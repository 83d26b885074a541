// The status icon docked in a real tray host (trayer, under scripts/desktop-session.sh), clicked
// with XTest as a user's mouse does.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/gtk_tray.hpp"
#include "time_scale.hpp"

namespace mq::linux_backend {
namespace {

using namespace std::chrono_literals;
using Button = TrayIconEvent::Button;

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + test_time::scaled(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The docked icons' windows: those whose class hint names them "marrowquill", shown.
void find_icons(Display* display, Window window, std::vector<Area>& found) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
        const bool ours = hint.res_name != nullptr && std::strcmp(hint.res_name, "marrowquill") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        XWindowAttributes attributes{};
        if (ours && XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable) {
            Area area{0, 0, attributes.width, attributes.height};
            Window child = 0;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &area.x, &area.y, &child);
            found.push_back(area);
            return;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count; ++i) find_icons(display, children[i], found);
    if (children != nullptr) XFree(children);
}

// The docked icon's window, the first of them.
std::optional<Area> find_icon(Display* display, Window window) {
    std::vector<Area> found;
    find_icons(display, window, found);
    if (found.empty()) return std::nullopt;
    return found.front();
}

void click(Display* display, unsigned int button) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

TEST(GtkTrayOnATrayHost, ABackButtonDoesNothingAndALeftClickEndsWithItsReleaseThoughTheMenuHoldsThePointer) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    Display* display = gdk_x11_get_default_xdisplay();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event_base, &error_base, &major, &minor));

    GtkTray tray;
    std::vector<TrayIconEvent> events;
    RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    std::vector<MenuEntry> menu{MenuEntry{MenuEntry::Kind::Item, "show", "Show Configuration", true, {}}};
    // The menu opens from the press, as the program opens it.
    ASSERT_TRUE(tray.create_icon("main", image, menu, {}, [&](const TrayIconEvent& event) {
        events.push_back(event);
        if (event.pressed && event.button == Button::Left) {
            EXPECT_TRUE(tray.open_menu("main"));
        }
    }));
    ASSERT_TRUE(pump_until([&] { return tray.is_embedded("main"); }, 20s)) << "no tray host docked the icon";
    std::optional<Area> icon;
    ASSERT_TRUE(pump_until([&] { return (icon = find_icon(display, DefaultRootWindow(display))).has_value(); }, 20s));

    XTestFakeMotionEvent(display, -1, icon->x + icon->width / 2, icon->y + icon->height / 2, CurrentTime);
    // A mouse's back button first: not a button of the icon, so nothing happens and no menu
    // takes the pointer. Once the server has answered, its events are in the toolkit's queue.
    click(display, 8);
    XSync(display, False);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_TRUE(events.empty()) << "the back button acted as a button of the icon";
    events.clear();

    click(display, 1);
    auto released = [&] {
        for (const auto& event : events) {
            if (event.button == Button::Left && !event.pressed) return true;
        }
        return false;
    };
    ASSERT_TRUE(pump_until(released, 20s)) << "the release of the left button never reached the icon; events seen: "
                                           << events.size();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].button == Button::Left && events[0].pressed);
    EXPECT_TRUE(events[1].button == Button::Left && !events[1].pressed);
}

// The text of the first label inside `widget`, or null.
const char* label_text(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    const char* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = label_text(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

// The text of the tooltip window shown now, or empty.
std::string shown_tooltip() {
    std::string text;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr; window = window->next) {
        GtkWidget* widget = GTK_WIDGET(window->data);
        if (gtk_widget_get_mapped(widget) &&
            gtk_window_get_type_hint(GTK_WINDOW(widget)) == GDK_WINDOW_TYPE_HINT_TOOLTIP) {
            if (const char* label = label_text(widget)) text = label;
        }
    }
    g_list_free(windows);
    return text;
}

TEST(GtkTrayOnATrayHost, IconsDockWithoutAToolkitCritical) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    Display* display = gdk_x11_get_default_xdisplay();
    int criticals = 0;
    const guint handler = g_log_set_handler(
        "Gdk", G_LOG_LEVEL_CRITICAL,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
            ++*static_cast<int*>(count);
            ADD_FAILURE() << message;
        },
        &criticals);
    // One docking shows the fault at most times, not always: several in a row.
    GtkTray tray;
    RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    for (const char* id : {"a", "b", "c", "d", "e"}) {
        ASSERT_TRUE(tray.create_icon(id, image, {}, {}, {}));
        ASSERT_TRUE(pump_until([&] { return tray.is_embedded(id); }, 20s)) << "no tray host docked icon " << id;
    }
    // Docked and mapped by the tray host; once the server has answered, the map events are in
    // the toolkit's queue.
    ASSERT_TRUE(pump_until([&] {
        std::vector<Area> shown;
        find_icons(display, DefaultRootWindow(display), shown);
        return shown.size() >= 5;
    }, 20s)) << "the tray host did not show the five icons";
    XSync(display, False);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_log_remove_handler("Gdk", handler);
    EXPECT_EQ(criticals, 0);
}

TEST(GtkTrayOnATrayHost, ThePointerRestingOnTheIconShowsTheProgramsName) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    Display* display = gdk_x11_get_default_xdisplay();
    GtkTray tray;
    RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    ASSERT_TRUE(tray.create_icon("main", image, {}, {}, {}));
    ASSERT_TRUE(pump_until([&] { return tray.is_embedded("main"); }, 20s)) << "no tray host docked the icon";
    std::optional<Area> icon;
    ASSERT_TRUE(pump_until([&] { return (icon = find_icon(display, DefaultRootWindow(display))).has_value(); }, 20s));
    // Entering the icon from outside, then a move within it, as a hand does.
    XTestFakeMotionEvent(display, -1, icon->x + icon->width + 40, icon->y + icon->height + 40, CurrentTime);
    XTestFakeMotionEvent(display, -1, icon->x + icon->width / 2, icon->y + icon->height / 2, CurrentTime);
    XTestFakeMotionEvent(display, -1, icon->x + icon->width / 2 + 1, icon->y + icon->height / 2, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(pump_until([] { return shown_tooltip() == "Marrowquill"; }, 20s))
        << "tooltip shown: \"" << shown_tooltip() << "\"";
}

}  // namespace
}  // namespace mq::linux_backend
