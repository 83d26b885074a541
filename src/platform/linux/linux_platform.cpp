#include "platform/linux/linux_platform.hpp"

#include "platform/linux/color_scheme_portal.hpp"
#include "platform/linux/gtk_desktop.hpp"
#include "platform/linux/gtk_main_loop.hpp"
#include "platform/linux/gtk_single_instance.hpp"
#include "platform/linux/gtk_tray.hpp"
#include "platform/linux/private_umask.hpp"
#include "platform/linux/secret_store.hpp"
#include "platform/linux/webkit_windows.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_foreground.hpp"
#include "platform/linux/x11_hotkeys.hpp"
#include "platform/linux/x11_keys.hpp"
#include "platform/linux/xdg_autostart.hpp"

namespace mq::linux_backend {

Platform make_linux_platform(const std::string& identifier, const std::string& product_name) {
    keep_created_files_private();
    use_script_interpreter();
    Platform platform;
    auto loop = std::make_shared<GtkMainLoop>();
    // Followed for the whole life of the process, hence never freed.
    [[maybe_unused]] static ColorSchemePortal* color_scheme = ColorSchemePortal::on_session_bus().release();
    auto desktop = std::make_shared<GtkDesktop>();
    platform.loop = loop;
    platform.desktop = desktop;
    platform.windows = std::make_shared<WebKitWindowSystem>(loop, desktop->data_dir(identifier));
    platform.single_instance = std::make_shared<GtkSingleInstance>(desktop->data_dir(identifier));
    platform.tray = std::make_shared<GtkTray>();
    platform.hotkeys = std::make_shared<X11Hotkeys>(loop);
    platform.clipboard = std::make_shared<X11Clipboard>(loop);
    platform.keys = std::make_shared<X11Keys>(loop);
    platform.foreground = std::make_shared<X11Foreground>(loop);
    platform.credentials = std::make_shared<SecretServiceCredentials>();
    platform.autostart = std::make_shared<XdgAutostart>(XdgAutostart::for_current_user("marrow-quill", desktop, product_name));
    return platform;
}

}  // namespace mq::linux_backend
