#pragma once
// Why a page's web process ended, in the words of the line the user reads.
#include <webkit2/webkit2.h>

#include <string_view>

namespace mq::linux_backend {

std::string_view why_web_process_ended(WebKitWebProcessTerminationReason reason);

}  // namespace mq::linux_backend
