#include "platform/linux/gtk_tray.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <optional>

#include "platform/tray_clicks.hpp"

namespace mq::linux_backend {

struct GtkTray::Icon {
    GtkStatusIcon* status = nullptr;
    GtkWidget* menu = nullptr;
    std::function<void(const std::string&)> on_menu;
    std::function<void(const TrayIconEvent&)> on_icon;
    std::function<void(bool)> on_embedded;
    TrayClicks clicks;
};

namespace {

// The three buttons the icon knows; the others (a mouse's back and forward) are not its clicks.
std::optional<TrayIconEvent::Button> button_of(guint button) {
    if (button == 1) return TrayIconEvent::Button::Left;
    if (button == 2) return TrayIconEvent::Button::Middle;
    if (button == 3) return TrayIconEvent::Button::Right;
    return std::nullopt;
}

void append_entries(GtkTray::Icon* icon, GtkWidget* menu, const std::vector<MenuEntry>& entries) {
    for (const auto& entry : entries) {
        GtkWidget* item = nullptr;
        if (entry.kind == MenuEntry::Kind::Separator) {
            item = gtk_separator_menu_item_new();
        } else {
            // Plain labels: an underscore is shown, not taken as a mnemonic.
            item = gtk_menu_item_new_with_label(entry.text.c_str());
            gtk_widget_set_sensitive(item, entry.enabled);
            if (entry.kind == MenuEntry::Kind::Submenu) {
                GtkWidget* submenu = gtk_menu_new();
                append_entries(icon, submenu, entry.children);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
            } else {
                auto* id = g_strdup(entry.id.c_str());
                g_object_set_data_full(G_OBJECT(item), "mq-entry-id", id, g_free);
                g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                                     auto* owner = static_cast<GtkTray::Icon*>(data);
                                     auto* entry_id = static_cast<const char*>(g_object_get_data(G_OBJECT(activated), "mq-entry-id"));
                                     if (owner->on_menu && entry_id != nullptr) owner->on_menu(entry_id);
                                 }),
                                 icon);
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
}

// Asks the X server where the icon is: the toolkit's own idea of its size lags behind the tray
// host's for a moment after docking.
bool over_icon(GtkStatusIcon* status, const GdkEventButton* event) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const Window icon = gtk_status_icon_get_x11_window_id(status);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (icon == 0) return false;
    GdkDisplay* display = gdk_display_get_default();
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    // The tray host may have taken the icon's window away meanwhile.
    gdk_x11_display_error_trap_push(display);
    const bool known = XGetGeometry(xdisplay, icon, &root, &x, &y, &width, &height, &border, &depth) != 0 &&
                       XTranslateCoordinates(xdisplay, icon, root, 0, 0, &x, &y, &child) != 0;
    gdk_x11_display_error_trap_pop_ignored(display);
    return known && event->x_root >= x && event->x_root < x + static_cast<int>(width) && event->y_root >= y &&
           event->y_root < y + static_cast<int>(height);
}

// Names the icon's window, for the tray hosts that sort by it and for finding it. Naming through
// gtk_status_icon_set_name builds the icon's window again, and the tray host then maps the new one
// before GDK expects it (a Gdk-CRITICAL at most starts). A window built again later, for a tray
// host that appeared, is named when it docks.
void name_icon_window(GtkStatusIcon* status) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const Window window = gtk_status_icon_get_x11_window_id(status);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (window == 0) return;
    // Both parts as GTK's own naming gives them: the class "Marrowquill" is the program's windows'.
    XClassHint hint{const_cast<char*>("marrowquill"), const_cast<char*>("marrowquill")};
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XSetClassHint(gdk_x11_display_get_xdisplay(display), window, &hint);
    gdk_x11_display_error_trap_pop_ignored(display);
}

// The open menu holds the pointer, so the release of the press on the icon comes here.
gboolean on_menu_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* icon = static_cast<GtkTray::Icon*>(data);
    const auto button = button_of(event->button);
    if (!button) return FALSE;
    auto released = icon->clicks.released_in_menu(*button, over_icon(icon->status, event));
    if (released && icon->on_icon) icon->on_icon(*released);
    return FALSE;  // the menu still handles it
}

GtkWidget* build_menu(GtkTray::Icon* icon, const std::vector<MenuEntry>& entries) {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    append_entries(icon, menu, entries);
    g_signal_connect(menu, "button-release-event", G_CALLBACK(on_menu_release), icon);
    return menu;
}

gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* icon = static_cast<GtkTray::Icon*>(data);
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return FALSE;
    const auto known = button_of(event->button);
    if (!known) return FALSE;
    const auto button = *known;
    const bool pressed = event->type == GDK_BUTTON_PRESS;
    if (pressed) {
        icon->clicks.pressed(button);
    } else {
        icon->clicks.released_on_icon();
    }
    if (icon->on_icon) icon->on_icon(TrayIconEvent{button, pressed});
    return TRUE;
}

}  // namespace

GtkTray::GtkTray() = default;

GtkTray::~GtkTray() {
    for (auto& [id, icon] : icons_) {
        if (icon->menu != nullptr) g_object_unref(icon->menu);
        if (icon->status != nullptr) g_object_unref(icon->status);
    }
}

Result<void> GtkTray::create_icon(const std::string& id, const RgbaImage& image, const std::vector<MenuEntry>& menu,
                                  std::function<void(const std::string& entry_id)> on_menu,
                                  std::function<void(const TrayIconEvent&)> on_icon) {
    if (icons_.contains(id)) return fail("a notification-area icon with id " + id + " exists already");
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        return fail("the notification-area icon image is empty or malformed");
    }
    auto icon = std::make_unique<Icon>();
    icon->on_menu = std::move(on_menu);
    icon->on_icon = std::move(on_icon);
    icon->menu = build_menu(icon.get(), menu);

    auto* pixels = new std::vector<std::uint8_t>(image.pixels);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
        [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, pixels);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    icon->status = gtk_status_icon_new_from_pixbuf(pixbuf);
    name_icon_window(icon->status);
    gtk_status_icon_set_title(icon->status, "Marrowquill");
    gtk_status_icon_set_tooltip_text(icon->status, "Marrowquill");
    gtk_status_icon_set_visible(icon->status, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(pixbuf);
    g_signal_connect(icon->status, "button-press-event", G_CALLBACK(on_button), icon.get());
    g_signal_connect(icon->status, "button-release-event", G_CALLBACK(on_button), icon.get());
    g_signal_connect(icon->status, "notify::embedded", G_CALLBACK(+[](GtkStatusIcon* status, GParamSpec*, gpointer data) {
                         auto* owner = static_cast<GtkTray::Icon*>(data);
                         G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                         const bool embedded = gtk_status_icon_is_embedded(status) != FALSE;
                         G_GNUC_END_IGNORE_DEPRECATIONS
                         if (embedded) name_icon_window(status);
                         if (owner->on_embedded) owner->on_embedded(embedded);
                     }),
                     icon.get());
    icons_.emplace(id, std::move(icon));
    return {};
}

bool GtkTray::has_icon(const std::string& id) const { return icons_.contains(id); }

bool GtkTray::is_embedded(const std::string& id) const {
    auto it = icons_.find(id);
    if (it == icons_.end()) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtk_status_icon_is_embedded(it->second->status) != FALSE;
    G_GNUC_END_IGNORE_DEPRECATIONS
}

Result<void> GtkTray::watch_embedded(const std::string& id, std::function<void(bool embedded)> changed) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return fail("no notification-area icon with id " + id);
    it->second->on_embedded = std::move(changed);
    return {};
}

Result<void> GtkTray::set_menu(const std::string& id, const std::vector<MenuEntry>& menu) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return fail("no notification-area icon with id " + id);
    Icon* icon = it->second.get();
    GtkWidget* replaced = icon->menu;
    icon->menu = build_menu(icon, menu);
    if (replaced != nullptr) g_object_unref(replaced);
    return {};
}

Result<void> GtkTray::open_menu(const std::string& id) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return fail("no notification-area icon with id " + id);
    // Without an event of its own the menu takes the one being handled: the icon's press, whose
    // release it then receives.
    gtk_menu_popup_at_pointer(GTK_MENU(it->second->menu), nullptr);
    return {};
}

Result<void> GtkTray::close_menu(const std::string& id) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return fail("no notification-area icon with id " + id);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(it->second->menu));
    return {};
}

}  // namespace mq::linux_backend
