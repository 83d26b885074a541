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
    std::optional<NativeWindowId> by_window;  // set by the test as that window's application
    std::chrono::steady_clock::time_point at;
};

// The form a text is served in.
inline constexpr const char* kTextTarget = "UTF8_STRING";

class FakeClipboard final : public ClipboardText {
public:
    FakeClipboard();

    Result<std::string> read_text() override;
    Result<BoundedText> read_text(std::size_t limit, Clock::time_point deadline) override;
    bool holds_secret(Clock::time_point deadline) override;
    Result<void> write_text(const std::string& text) override;
    Result<ClipboardContents> save(std::size_t limit, Clock::time_point deadline) override;
    Result<void> restore(const ClipboardContents& contents) override;
    Result<std::unique_ptr<ClipboardWatch>> watch(std::optional<NativeWindowId> copier) override;
    Result<BoundedText> read_selection_of(NativeWindowId window, std::size_t limit, Clock::time_point deadline) override;
    Result<void> write_selection_text(const std::string& text) override;

    // Scripting: what another program put on the clipboard (none: nobody holds it), as the
    // application of `window` when one is given.
    void set_text(std::optional<std::string> text, std::optional<NativeWindowId> window = std::nullopt);
    void set_contents(ClipboardContents contents);
    // The primary selection: held by the process of window `owner` (or one of its descendants)
    // with `text`, or by nobody.
    void set_selection(std::optional<NativeWindowId> owner, std::string text = {});
    // Each text read and save takes this long before it answers (an owner slow to answer),
    // never beyond its deadline; a read that reaches its deadline fails as a silent owner's.
    void delay_answers(std::chrono::milliseconds delay);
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
    // The text the program made the primary selection, if it did.
    std::optional<std::string> selection_written() const;

    // Shared with the watches, which may outlive the fake.
    struct State;

private:
    void change(ClipboardContents contents, bool by_program, std::optional<NativeWindowId> window = std::nullopt);
    // Waits out the answer delay; false when the deadline came first.
    bool answer_by(Clock::time_point deadline) const;
    std::shared_ptr<State> state_;
};

}  // namespace mq::fake
