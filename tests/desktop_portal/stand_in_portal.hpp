#pragma once
// A stand-in for the desktop's Settings portal on the test session bus: it answers the colour
// scheme and announces changes.
#include <gio/gio.h>

#include <glib.h>

#include <cstdint>

namespace mq::testing {

inline constexpr const char* kPortalXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// The portal's Settings interface on a connection of its own, answering `scheme` for the colour
// scheme and an error for any other setting; counts the reads it answered.
class StandInPortal {
public:
    explicit StandInPortal(std::uint32_t scheme) : scheme_(scheme) {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        bus_ = g_dbus_connection_new_for_address_sync(
            address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
        static const GDBusInterfaceVTable vtable{&StandInPortal::on_call, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        guint32 answer = 0;
        if (reply != nullptr) g_variant_get(reply, "(u)", &answer);
        if (reply != nullptr) g_variant_unref(reply);
        owned_ = answer == 1;
    }
    ~StandInPortal() {
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    bool owned() const { return owned_; }
    int reads() const { return reads_; }

    void announce(std::uint32_t scheme) {
        scheme_ = scheme;
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                      "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                    g_variant_new_uint32(scheme)),
                                      nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    // A change of some other setting, whose value is no colour scheme.
    void announce_other(const char* name_space, const char* key) {
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                      "SettingChanged",
                                      g_variant_new("(ssv)", name_space, key, g_variant_new_uint32(1)), nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StandInPortal*>(data);
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &name_space, &key);
        if (g_strcmp0(method, "Read") != 0 || g_strcmp0(name_space, "org.freedesktop.appearance") != 0 ||
            g_strcmp0(key, "color-scheme") != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
            return;
        }
        ++self->reads_;
        // Read answers the value inside one variant more, as the portal does.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->scheme_))));
    }

    GDBusConnection* bus_ = nullptr;
    guint object_ = 0;
    std::uint32_t scheme_;
    int reads_ = 0;
    bool owned_ = false;
};

}  // namespace mq::testing
