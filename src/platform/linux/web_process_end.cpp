#include "platform/linux/web_process_end.hpp"

namespace mq::linux_backend {

std::string_view why_web_process_ended(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "ran out of memory";
        default:
            return "was ended";
    }
}

}  // namespace mq::linux_backend
