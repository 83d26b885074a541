#include "platform/linux/gtk_single_instance.hpp"

#include <gio/gio.h>
#include <vector>

#include "base/log.hpp"
#include "platform/linux/command_line.hpp"

namespace mq::linux_backend {

namespace {

// The running copy receives a second start's arguments and working folder here.
gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto* self = static_cast<SingleInstance::SecondStart*>(data);
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    if (*self) (*self)(std::move(args), cwd != nullptr ? cwd : "");
    return 0;
}

}  // namespace

GtkSingleInstance::~GtkSingleInstance() {
    if (application_ != nullptr) g_object_unref(application_);
}

Result<bool> GtkSingleInstance::acquire(const std::string& app_id, SecondStart on_second_start) {
    on_second_start_ = std::move(on_second_start);
    if (hand_over_to_running_copy(app_id)) return false;
    // The bus found no other copy, or could not ask: the data folder's lock decides.
    auto lock = DataFolderLock::take(data_folder_);
    if (!lock) return Error{lock.error()};
    lock_.emplace(std::move(lock).value());
    return true;
}

bool GtkSingleInstance::hand_over_to_running_copy(const std::string& app_id) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    g_object_unref(bus);
    application_ = g_application_new(app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), &on_second_start_);
    GError* error = nullptr;
    if (!g_application_register(application_, nullptr, &error)) {
        print_failure(std::string("Failed to register the single-instance name: ") + error->message);
        g_error_free(error);
        return false;
    }
    if (!g_application_get_is_remote(application_)) {
        g_application_hold(application_);
        return false;
    }
    // Another copy runs: hand it our arguments (GApplication adds the working folder).
    auto args = own_command_line();
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    g_application_run(application_, static_cast<int>(args.size()), argv.data());
    return true;
}

void GtkSingleInstance::release() {
    if (lock_) lock_->release();
    if (application_ == nullptr) return;
    // Dropping the bus name lets a restarted copy become the first one.
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    if (bus != nullptr) {
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "ReleaseName", g_variant_new("(s)", g_application_get_application_id(application_)),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    }
}

}  // namespace mq::linux_backend
