#pragma once
// The CLIPBOARD selection, usable from any thread: text and serving through GTK on the event-loop
// thread, keeping and watching over connections of its own; a read that its owner does not
// answer in time fails.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/main_loop.hpp"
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
    // Over a connection of its own: each answer of the owner bounded by the read timeout, the
    // whole read by kSaveTimeLimit.
    Result<ClipboardContents> save(std::size_t limit) override;
    Result<void> restore(const ClipboardContents& contents) override;
    // XFixes reports each change of the clipboard's owner as it happens.
    Result<std::unique_ptr<ClipboardWatch>> watch() override;

    static constexpr std::chrono::milliseconds kSaveTimeLimit{1000};

private:
    Result<std::string> display_name();

    std::shared_ptr<MainLoop> loop_;
    std::chrono::milliseconds read_timeout_;
    std::mutex mutex_;
    std::optional<std::string> display_name_;
};

}  // namespace mq::linux_backend
