#pragma once
// Global hotkeys as passive key grabs on the X root window. The grabs, the key events and the
// bookkeeping live on the event-loop thread; the other threads ask it and wait.
#include <memory>

#include "base/main_loop.hpp"
#include "platform/hotkeys.hpp"

namespace mq::linux_backend {

class X11Hotkeys final : public GlobalHotkeys {
public:
    // Construct on the event-loop thread, or on another while the loop runs: it installs its
    // event filter there.
    explicit X11Hotkeys(std::shared_ptr<MainLoop> loop);
    ~X11Hotkeys() override;
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    Result<void> register_hotkey(const KeyCombo& combo, std::function<void()> on_press,
                                 std::function<void()> on_release) override;
    Result<void> unregister_hotkey(const KeyCombo& combo) override;
    bool is_registered(const KeyCombo& combo) const override;
    void set_paused(bool paused) override;

private:
    struct Core;
    std::shared_ptr<MainLoop> loop_;
    std::shared_ptr<Core> core_;
};

}  // namespace mq::linux_backend
