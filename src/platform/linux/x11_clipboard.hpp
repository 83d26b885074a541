#pragma once
// The CLIPBOARD selection (and the PRIMARY one where said), usable from any thread: serving
// through GTK on the event-loop thread, reading, keeping and watching over connections of its
// own; a read that its owner does not answer in time fails.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/main_loop.hpp"
#include "platform/clipboard.hpp"
#include "platform/linux/x11_selection.hpp"

namespace mq::linux_backend {

class X11Clipboard final : public ClipboardText {
public:
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{500};
    // What a press may spend keeping the clipboard it is about to replace.
    static constexpr std::chrono::milliseconds kDefaultSaveTimeLimit{1000};

    explicit X11Clipboard(std::shared_ptr<MainLoop> loop, std::chrono::milliseconds read_timeout = kDefaultReadTimeout,
                          std::chrono::milliseconds save_time_limit = kDefaultSaveTimeLimit)
        : loop_(std::move(loop)), read_timeout_(read_timeout), save_time_limit_(save_time_limit) {}

    // Each read bounded by the read timeout too. On the event-loop thread itself the read goes
    // through GTK and turns the loop until the answer comes, so other posted work may run meanwhile.
    Result<std::string> read_text() override;
    Result<BoundedText> read_text(std::size_t limit, Clock::time_point deadline) override;
    bool holds_secret(Clock::time_point deadline) override;
    Result<void> write_text(const std::string& text) override;
    // Each answer of the owner bounded by the read timeout, the whole read by the save time limit.
    Result<ClipboardContents> save(std::size_t limit, Clock::time_point deadline) override;
    Result<void> restore(const ClipboardContents& contents) override;
    // XFixes reports each change of the clipboard's owner as it happens.
    Result<std::unique_ptr<ClipboardWatch>> watch(std::optional<NativeWindowId> copier) override;
    Result<BoundedText> read_selection_of(NativeWindowId window, std::size_t limit, Clock::time_point deadline) override;
    Result<void> write_selection_text(const std::string& text) override;

private:
    Result<std::string> display_name();
    Result<std::unique_ptr<x11::SelectionConnection>> open_connection(x11::Selection selection, bool watch_owner);

    std::shared_ptr<MainLoop> loop_;
    std::chrono::milliseconds read_timeout_;
    std::chrono::milliseconds save_time_limit_;
    std::mutex mutex_;
    std::optional<std::string> display_name_;
};

}  // namespace mq::linux_backend
