#include "platform/fake/fake_clipboard.hpp"

namespace mq::fake {

Result<std::string> FakeClipboard::read_text() {
    std::function<void(std::size_t)> hook;
    std::size_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = ++reads_;
        hook = read_hook_;
    }
    if (hook) hook(number);
    std::lock_guard lock(mutex_);
    if (read_error_) return fail(*read_error_);
    if (!text_) return fail("The clipboard holds no text");
    return *text_;
}

Result<void> FakeClipboard::write_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (write_error_) return fail(*write_error_);
    text_ = text;
    changes_.push_back({text, true, std::chrono::steady_clock::now()});
    return {};
}

void FakeClipboard::set_text(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    text_ = text;
    changes_.push_back({std::move(text), false, std::chrono::steady_clock::now()});
}

void FakeClipboard::fail_reads(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    read_error_ = std::move(error);
}

void FakeClipboard::fail_writes(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    write_error_ = std::move(error);
}

void FakeClipboard::on_read(std::function<void(std::size_t)> hook) {
    std::lock_guard lock(mutex_);
    read_hook_ = std::move(hook);
}

std::optional<std::string> FakeClipboard::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::vector<ClipboardChange> FakeClipboard::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

std::vector<std::string> FakeClipboard::writes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& change : changes_) {
        if (change.by_program && change.text) texts.push_back(*change.text);
    }
    return texts;
}

std::size_t FakeClipboard::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

}  // namespace mq::fake
