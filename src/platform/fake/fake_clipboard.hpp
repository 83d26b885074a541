#pragma once
// Scripted clipboard: records what it held when, and who put it there.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.hpp"

namespace mq::fake {

struct ClipboardChange {
    std::optional<std::string> text;  // none: the clipboard holds no text
    bool by_program = false;           // written through write_text, not set by the test
    std::chrono::steady_clock::time_point at;
};

class FakeClipboard final : public ClipboardText {
public:
    Result<std::string> read_text() override;
    Result<void> write_text(const std::string& text) override;

    // Scripting: what another program put on the clipboard (none: no text).
    void set_text(std::optional<std::string> text);
    void fail_reads(std::optional<std::string> error);
    void fail_writes(std::optional<std::string> error);
    // Called before each read with its number (from 1), outside the fake's lock.
    void on_read(std::function<void(std::size_t read_number)> hook);

    // Observations.
    std::optional<std::string> text() const;
    std::vector<ClipboardChange> changes() const;
    std::vector<std::string> writes() const;
    std::size_t reads() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    std::optional<std::string> read_error_;
    std::optional<std::string> write_error_;
    std::function<void(std::size_t)> read_hook_;
    std::vector<ClipboardChange> changes_;
    std::size_t reads_ = 0;
};

}  // namespace mq::fake
