#include "platform/linux/x11_client_process.hpp"

#include <X11/extensions/XRes.h>

#include <fstream>
#include <sstream>
#include <string>

namespace mq::linux_backend::x11 {
namespace {

// Deeper than any real process tree; a loop in what /proc reads (a recycled pid) ends here.
constexpr int kMaxTreeDepth = 128;

std::optional<pid_t> parent_of(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(name_end + 1));
    char state = 0;
    pid_t parent = 0;
    if (!(rest >> state >> parent)) return std::nullopt;
    return parent;
}

}  // namespace

std::optional<pid_t> client_process(Display* display, XID resource) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XResQueryExtension(display, &event_base, &error_base) || !XResQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 2) || major < 1) {
        return std::nullopt;
    }
    XResClientIdSpec wanted{resource, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &wanted, &count, &values) != Success) return std::nullopt;
    std::optional<pid_t> process;
    for (long i = 0; i < count && !process; ++i) {
        if (values[i].spec.mask != XRES_CLIENT_ID_PID_MASK) continue;
        const pid_t pid = XResGetClientPid(&values[i]);
        if (pid > 0) process = pid;
    }
    XResClientIdsDestroy(count, values);
    return process;
}

bool descends_from(pid_t process, pid_t ancestor) {
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        if (process == ancestor) return true;
        if (process <= 1) return false;
        const auto parent = parent_of(process);
        if (!parent) return false;
        process = *parent;
    }
    return false;
}

bool made_by_process_of(Display* display, XID resource, Window window) {
    if (resource == None || window == None) return false;
    const auto owner = client_process(display, resource);
    const auto focused = client_process(display, window);
    // A window made by init would make every process its descendant.
    return owner && focused && *focused > 1 && descends_from(*owner, *focused);
}

}  // namespace mq::linux_backend::x11
