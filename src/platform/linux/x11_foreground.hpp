#pragma once
// The active window through EWMH (_NET_ACTIVE_WINDOW); without a window manager, the X input
// focus. Runs on the event-loop thread; X errors from windows that have gone are trapped.
#include <memory>

#include "base/main_loop.hpp"
#include "platform/foreground.hpp"

namespace mq::linux_backend {

class X11Foreground final : public ForegroundWindows {
public:
    explicit X11Foreground(std::shared_ptr<MainLoop> loop) : loop_(std::move(loop)) {}
    std::optional<NativeWindowId> current() override;
    Result<void> activate(NativeWindowId window) override;
    WindowFacts facts(NativeWindowId window) override;

private:
    std::shared_ptr<MainLoop> loop_;
};

}  // namespace mq::linux_backend
