#pragma once
// Scripted clipboard: records what it held when, and who put it there.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.hpp"

namespace mq::fake {

struct ClipboardChange {
    std::optional<std::string> text;  // none: the clipboard holds no text
    bool by_program = false;           // written or restored by the program, not set by the test
    std::chrono::steady_clock::time_point at;
};

// The form a text is served in.
inline constexpr const char* kTextTarget = "UTF8_STRING";

class FakeClipboard final : public ClipboardText {
public:
    FakeClipboard();

    Result<std::string> read_text() override;
    Result<void> write_text(const std::string& text) override;
    Result<ClipboardContents> save(std::size_t limit) override;
    Result<void> restore(const ClipboardContents& contents) override;
    Result<std::unique_ptr<ClipboardWatch>> watch() override;

    // Scripting: what another program put on the clipboard (none: nobody holds it).
    void set_text(std::optional<std::string> text);
    void set_contents(ClipboardContents contents);
    void fail_reads(std::optional<std::string> error);
    void fail_writes(std::optional<std::string> error);
    void fail_saves(std::optional<std::string> error);
    // Called before each text read with its number (from 1), outside the fake's lock.
    void on_read(std::function<void(std::size_t read_number)> hook);

    // Observations.
    std::optional<std::string> text() const;
    ClipboardContents contents() const;
    std::vector<ClipboardChange> changes() const;
    // The texts the program wrote or restored.
    std::vector<std::string> writes() const;
    std::size_t reads() const;

    // Shared with the watches, which may outlive the fake.
    struct State;

private:
    void change(ClipboardContents contents, bool by_program);
    std::shared_ptr<State> state_;
};

}  // namespace mq::fake
