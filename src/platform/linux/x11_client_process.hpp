#pragma once
// Which process made an X resource, as the X server knows it (the X-Resource extension reads
// the peer of the client's connection), never as the client claims it: _NET_WM_PID and
// WM_CLIENT_LEADER can be set by anyone, and every sandboxed application is PID 2 in its own view.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>

namespace mq::linux_backend::x11 {

// The process of the client that made `resource`; none when the server cannot tell (a remote
// client, no X-Resource extension, a client that has gone).
std::optional<pid_t> client_process(Display* display, XID resource);

// Whether `resource` was made by the process that made `window` or by one of its descendants
// (vim inside xterm, a terminal's second connection).
bool made_by_process_of(Display* display, XID resource, Window window);

// Whether `process` is `ancestor` or descends from it, by the parents /proc gives.
bool descends_from(pid_t process, pid_t ancestor);

}  // namespace mq::linux_backend::x11
