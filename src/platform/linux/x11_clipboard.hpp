#pragma once
// The CLIPBOARD selection through GTK, usable from any thread: the selection work runs on the
// event-loop thread, and a read that its owner does not answer in time fails.
#include <chrono>
#include <memory>

#include "framework/main_loop.hpp"
#include "platform/clipboard.hpp"

namespace mq::linux_backend {

class X11Clipboard final : public ClipboardText {
public:
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{500};

    explicit X11Clipboard(std::shared_ptr<MainLoop> loop, std::chrono::milliseconds read_timeout = kDefaultReadTimeout)
        : loop_(std::move(loop)), read_timeout_(read_timeout) {}

    // On the event-loop thread itself the read turns the loop until the answer comes, so other
    // posted work may run meanwhile.
    Result<std::string> read_text() override;
    Result<void> write_text(const std::string& text) override;

private:
    std::shared_ptr<MainLoop> loop_;
    std::chrono::milliseconds read_timeout_;
};

}  // namespace mq::linux_backend
