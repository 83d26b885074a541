#pragma once
// The real backend: GTK3, WebKitGTK, X11 and libsecret. Construct on the main thread.
#include <string>

#include "platform/platform.hpp"

namespace mq::linux_backend {

Platform make_linux_platform(const std::string& identifier, const std::string& product_name);

}  // namespace mq::linux_backend
