#pragma once
// Keystrokes through the XTEST extension, sent on the event-loop thread and flushed to the
// server after every step.
#include <memory>

#include "base/main_loop.hpp"
#include "platform/keyboard.hpp"

namespace mq::linux_backend {

class X11Keys final : public KeySynthesizer {
public:
    explicit X11Keys(std::shared_ptr<MainLoop> loop) : loop_(std::move(loop)) {}
    Result<std::unique_ptr<KeySequence>> begin() override;

private:
    std::shared_ptr<MainLoop> loop_;
};

}  // namespace mq::linux_backend
