#pragma once
// Platform services over the desktop: process control, the address opener, system information,
// launch at login, the permissions service and the single-instance guard.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/service.hpp"

namespace mq {

std::unique_ptr<Service> make_process_service();
// With `open_links` on, a script in every page hands clicked outside links to the opener.
std::unique_ptr<Service> make_opener_service(bool open_links);
std::unique_ptr<Service> make_os_service();
std::unique_ptr<Service> make_autostart_service();
// Has no effect here: checks answer true and requests do nothing.
std::unique_ptr<Service> make_permissions_service();

using SecondInstanceHandler =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;
// A second copy hands over and exits 0 while this service initialises.
std::unique_ptr<Service> make_single_instance_service(SecondInstanceHandler on_second_instance);

// The link-click script the opener adds to pages: it hands over the addresses of the schemes the
// opener's scope allows.
std::string opener_link_script();

}  // namespace mq
