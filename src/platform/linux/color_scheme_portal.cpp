#include "platform/linux/color_scheme_portal.hpp"

namespace mq::linux_backend {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
// A portal that does not answer leaves the theme as it is; the start does not wait for it.
constexpr int kReadTimeoutMs = 5000;

// Read wraps the value in one variant more than SettingChanged does; both end in a uint32.
std::optional<std::uint32_t> color_scheme_in(GVariant* value) {
    GVariant* inner = g_variant_ref(value);
    for (int depth = 0; depth < 3 && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT); ++depth) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    std::optional<std::uint32_t> scheme;
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(inner);
    g_variant_unref(inner);
    return scheme;
}

}  // namespace

std::optional<bool> prefers_dark(std::uint32_t color_scheme) {
    if (color_scheme == 1) return true;
    if (color_scheme == 2) return false;
    return std::nullopt;
}

ColorSchemePortal::ColorSchemePortal(GDBusConnection* bus, GtkSettings* settings)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      settings_(GTK_SETTINGS(g_object_ref(settings))),
      cancellable_(g_cancellable_new()) {
    g_object_get(settings_, kPreferDark, &gtk_default_, nullptr);
    subscription_ = g_dbus_connection_signal_subscribe(bus_, kPortalName, kSettingsInterface, "SettingChanged",
                                                       kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE, on_changed,
                                                       this, nullptr);
    // Not auto-started: a desktop without a portal must not wait for one to be tried.
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kSettingsInterface, "Read",
                           g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kReadTimeoutMs, cancellable_, on_read, this);
}

ColorSchemePortal::~ColorSchemePortal() {
    g_cancellable_cancel(cancellable_);
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(cancellable_);
    g_object_unref(settings_);
    g_object_unref(bus_);
}

std::unique_ptr<ColorSchemePortal> ColorSchemePortal::on_session_bus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GtkSettings* settings = gtk_settings_get_default();
    if (bus == nullptr || settings == nullptr) {
        if (bus != nullptr) g_object_unref(bus);
        return nullptr;
    }
    auto portal = std::make_unique<ColorSchemePortal>(bus, settings);
    g_object_unref(bus);
    return portal;
}

void ColorSchemePortal::on_read(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        // Cancelled: the portal object is gone. Otherwise no portal, or no such setting.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        if (!cancelled) static_cast<ColorSchemePortal*>(data)->has_read_ = true;
        return;
    }
    auto* self = static_cast<ColorSchemePortal*>(data);
    GVariant* value = g_variant_get_child_value(reply, 0);
    self->apply(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    self->has_read_ = true;
}

void ColorSchemePortal::on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
        static_cast<ColorSchemePortal*>(data)->apply(value);
    }
    g_variant_unref(value);
}

void ColorSchemePortal::apply(GVariant* value) {
    auto scheme = color_scheme_in(value);
    if (!scheme) return;
    auto dark = prefers_dark(*scheme);
    g_object_set(settings_, kPreferDark, dark ? static_cast<gboolean>(*dark) : gtk_default_, nullptr);
}

}  // namespace mq::linux_backend
