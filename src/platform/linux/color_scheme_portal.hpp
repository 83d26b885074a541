#pragma once
// The desktop's dark or light preference from the Settings portal (GNOME 42 and later, KDE):
// namespace "org.freedesktop.appearance", key "color-scheme". GTK 3 reads only its theme, so the
// preference is handed to it as gtk-application-prefer-dark-theme, which the web views' pages
// see as prefers-color-scheme. Read once at start, then followed through SettingChanged; with no
// portal on the bus, or no preference, GTK keeps what it had.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace mq::linux_backend {

// Whether dark is preferred for a color-scheme value: 1 dark, 2 light, anything else none.
std::optional<bool> prefers_dark(std::uint32_t color_scheme);

class ColorSchemePortal {
public:
    // Starts following the portal on `bus` for `settings`; both are kept referenced.
    ColorSchemePortal(GDBusConnection* bus, GtkSettings* settings);
    ~ColorSchemePortal();
    ColorSchemePortal(const ColorSchemePortal&) = delete;
    ColorSchemePortal& operator=(const ColorSchemePortal&) = delete;

    // On the session bus for GTK's default settings; null without a session bus.
    static std::unique_ptr<ColorSchemePortal> on_session_bus();

    // Whether the first read has been answered, by a value or by an error.
    bool has_read() const { return has_read_; }

private:
    static void on_read(GObject* source, GAsyncResult* result, gpointer data);
    static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data);
    void apply(GVariant* value);

    GDBusConnection* bus_;
    GtkSettings* settings_;
    GCancellable* cancellable_;
    guint subscription_ = 0;
    gboolean gtk_default_ = FALSE;
    bool has_read_ = false;
};

}  // namespace mq::linux_backend
