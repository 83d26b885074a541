#include "platform/linux/gtk_desktop.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/utsname.h>

#include <vector>

#include "platform/linux/command_line.hpp"
#include "platform/linux/private_umask.hpp"
#include "platform/linux/program_path.hpp"
#include "platform/linux/resource_folder.hpp"

namespace mq::linux_backend {

std::filesystem::path GtkDesktop::data_dir(const std::string& identifier) const {
    return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

Result<std::filesystem::path> GtkDesktop::resolve_resource(const std::filesystem::path& relative) const {
    return find_own_resource(relative);
}

namespace {

// Programs started for the user (a browser, a mail client) create files with the user's umask,
// not with the private one this process keeps for its own data.
void with_user_umask(gpointer) { restore_user_umask(); }

// The desktop entry that handles `url`'s scheme, or none (an address without a scheme, a handler
// that is not a desktop entry).
GDesktopAppInfo* desktop_handler_for(const std::string& url) {
    g_autofree gchar* scheme = g_uri_parse_scheme(url.c_str());
    if (scheme == nullptr) return nullptr;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    if (handler != nullptr && G_IS_DESKTOP_APP_INFO(handler)) return G_DESKTOP_APP_INFO(handler);
    if (handler != nullptr) g_object_unref(handler);
    return nullptr;
}

}  // namespace

Result<void> GtkDesktop::open_url(const std::string& url) {
    GError* error = nullptr;
    // The desktop's default handler for the address; no shell is involved. Started here where it
    // is a desktop entry, so that it gets the user's umask back.
    bool launched = false;
    g_autoptr(GDesktopAppInfo) handler = desktop_handler_for(url);
    if (handler != nullptr) {
        GList uris{const_cast<gchar*>(url.c_str()), nullptr, nullptr};
        launched = g_desktop_app_info_launch_uris_as_manager(handler, &uris, nullptr, G_SPAWN_SEARCH_PATH,
                                                             with_user_umask, nullptr, nullptr, nullptr, &error);
    } else {
        launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    }
    if (!launched) {
        std::string message = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        return fail(message);
    }
    return {};
}

Result<std::filesystem::path> GtkDesktop::program_path() const { return running_program_path(); }

Result<void> GtkDesktop::spawn_self() {
    auto program = program_path();
    if (!program) return Error{program.error()};
    std::string file = program.value().string();
    auto args = own_command_line();
    std::vector<gchar*> argv;
    argv.push_back(file.data());
    for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // The new copy starts as the user started this one.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, with_user_umask, nullptr, nullptr, &error)) {
        std::string message = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        return fail(message);
    }
    return {};
}

SystemInfo GtkDesktop::system_info() const {
    utsname name{};
    if (uname(&name) != 0) return SystemInfo{"unknown", "unknown"};
    return SystemInfo{name.machine, name.release};
}

}  // namespace mq::linux_backend
