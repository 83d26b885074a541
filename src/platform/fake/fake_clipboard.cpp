#include "platform/fake/fake_clipboard.hpp"

#include <algorithm>
#include <thread>

namespace mq::fake {

namespace {

std::optional<std::string> text_of(const ClipboardContents& contents) {
    auto it = std::find_if(contents.targets.begin(), contents.targets.end(),
                           [](const ClipboardTarget& t) { return t.name == kTextTarget; });
    if (it == contents.targets.end()) return std::nullopt;
    return it->bytes;
}

ClipboardContents text_contents(std::string text) {
    return {true, {{kTextTarget, kTextTarget, std::move(text)}}, false};
}

}  // namespace

struct FakeClipboard::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    ClipboardContents contents;
    std::optional<std::string> read_error;
    std::optional<std::string> write_error;
    std::optional<std::string> save_error;
    std::function<void(std::size_t)> read_hook;
    std::vector<ClipboardChange> changes;
    std::size_t reads = 0;
    std::chrono::milliseconds answer_delay{0};
    std::optional<NativeWindowId> selection_owner;
    std::string selection_text;
    std::optional<std::string> selection_written;
};

namespace {

class FakeWatch final : public ClipboardWatch {
public:
    FakeWatch(std::shared_ptr<FakeClipboard::State> state, std::optional<NativeWindowId> copier);
    OwnerChange changed(std::chrono::milliseconds limit) override;
    bool next_change(std::chrono::milliseconds limit) override;

private:
    std::shared_ptr<FakeClipboard::State> state_;
    std::optional<NativeWindowId> copier_;
    std::size_t seen_;
    std::size_t answered_;
};

}  // namespace

FakeClipboard::FakeClipboard() : state_(std::make_shared<State>()) {}

Result<std::string> FakeClipboard::read_text() {
    auto read = read_text(kClipboardTextLimit, Clock::now() + std::chrono::milliseconds{500});
    if (!read) return Error{read.error()};
    if (read.value().too_large) return fail("The clipboard holds more text than 64 MiB");
    return std::move(read.value().text);
}

bool FakeClipboard::answer_by(Clock::time_point deadline) const {
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(state_->mutex);
        delay = state_->answer_delay;
    }
    if (delay.count() == 0) return true;
    const auto answered = Clock::now() + delay;
    std::this_thread::sleep_until(std::min(answered, deadline));
    return answered <= deadline;
}

bool FakeClipboard::holds_secret(Clock::time_point deadline) {
    if (!answer_by(deadline)) return false;
    std::lock_guard lock(state_->mutex);
    const auto& targets = state_->contents.targets;
    return std::any_of(targets.begin(), targets.end(), marks_secret);
}

Result<BoundedText> FakeClipboard::read_selection_of(NativeWindowId window, std::size_t limit, Clock::time_point deadline) {
    if (!answer_by(deadline)) return fail("Timed out reading the selection");
    std::lock_guard lock(state_->mutex);
    if (state_->selection_owner != window) return fail("The selection belongs to another application");
    if (state_->selection_text.empty()) return fail("The selection is empty");
    if (state_->selection_text.size() > limit) return BoundedText{{}, true};
    return BoundedText{state_->selection_text, false};
}

Result<void> FakeClipboard::write_selection_text(const std::string& text) {
    std::lock_guard lock(state_->mutex);
    state_->selection_written = text;
    return {};
}

void FakeClipboard::set_selection(std::optional<NativeWindowId> owner, std::string text) {
    std::lock_guard lock(state_->mutex);
    state_->selection_owner = owner;
    state_->selection_text = std::move(text);
}

void FakeClipboard::delay_answers(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->answer_delay = delay;
}

std::optional<std::string> FakeClipboard::selection_written() const {
    std::lock_guard lock(state_->mutex);
    return state_->selection_written;
}

Result<BoundedText> FakeClipboard::read_text(std::size_t limit, Clock::time_point deadline) {
    std::function<void(std::size_t)> hook;
    std::size_t number = 0;
    {
        std::lock_guard lock(state_->mutex);
        number = ++state_->reads;
        hook = state_->read_hook;
    }
    if (hook) hook(number);
    if (!answer_by(deadline)) return fail("Timed out reading the clipboard: its owner did not answer");
    std::lock_guard lock(state_->mutex);
    if (state_->read_error) return fail(*state_->read_error);
    auto text = text_of(state_->contents);
    if (!text) return fail("The clipboard holds no text");
    if (text->size() > limit) return BoundedText{{}, true};
    return BoundedText{std::move(*text), false};
}

void FakeClipboard::change(ClipboardContents contents, bool by_program, std::optional<NativeWindowId> window) {
    {
        std::lock_guard lock(state_->mutex);
        state_->changes.push_back({text_of(contents), by_program, window, std::chrono::steady_clock::now()});
        state_->contents = std::move(contents);
    }
    state_->changed.notify_all();
}

Result<void> FakeClipboard::write_text(const std::string& text) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->write_error) return fail(*state_->write_error);
    }
    change(text_contents(text), true);
    return {};
}

Result<ClipboardContents> FakeClipboard::save(std::size_t limit, Clock::time_point deadline) {
    if (!answer_by(deadline)) return fail("Timed out reading the clipboard: its owner did not answer");
    std::lock_guard lock(state_->mutex);
    if (state_->save_error) return fail(*state_->save_error);
    ClipboardContents saved{state_->contents.owned, {}, false};
    std::size_t total = 0;
    for (const auto& target : state_->contents.targets) {
        if (target.bytes.size() > limit - total) {
            saved.cut = true;
            continue;
        }
        total += target.bytes.size();
        saved.targets.push_back(target);
    }
    return saved;
}

Result<void> FakeClipboard::restore(const ClipboardContents& contents) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->write_error) return fail(*state_->write_error);
    }
    ClipboardContents restored = contents;
    restored.cut = false;
    if (restored.targets.empty()) restored.owned = false;
    change(std::move(restored), true);
    return {};
}

Result<std::unique_ptr<ClipboardWatch>> FakeClipboard::watch(std::optional<NativeWindowId> copier) {
    return std::unique_ptr<ClipboardWatch>(std::make_unique<FakeWatch>(state_, copier));
}

FakeWatch::FakeWatch(std::shared_ptr<FakeClipboard::State> state, std::optional<NativeWindowId> copier)
    : state_(std::move(state)), copier_(copier) {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->changes.size();
    answered_ = seen_;
}

bool FakeWatch::next_change(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, limit, [&] { return state_->changes.size() > answered_; });
    if (state_->changes.size() == answered_) return false;
    answered_ = state_->changes.size();
    return true;
}

OwnerChange FakeWatch::changed(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, limit, [&] { return state_->changes.size() > seen_; });
    if (state_->changes.size() == seen_) return OwnerChange::Unchanged;
    const ClipboardChange& last = state_->changes.back();
    if (last.by_program) return OwnerChange::ByThisProgram;
    if (copier_ && last.by_window == copier_) return OwnerChange::ByCopier;
    return OwnerChange::ByOtherProgram;
}

void FakeClipboard::set_text(std::optional<std::string> text, std::optional<NativeWindowId> window) {
    change(text ? text_contents(std::move(*text)) : ClipboardContents{}, false, window);
}

void FakeClipboard::set_contents(ClipboardContents contents) { change(std::move(contents), false); }

void FakeClipboard::fail_reads(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->read_error = std::move(error);
}

void FakeClipboard::fail_writes(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->write_error = std::move(error);
}

void FakeClipboard::fail_saves(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->save_error = std::move(error);
}

void FakeClipboard::on_read(std::function<void(std::size_t)> hook) {
    std::lock_guard lock(state_->mutex);
    state_->read_hook = std::move(hook);
}

std::optional<std::string> FakeClipboard::text() const {
    std::lock_guard lock(state_->mutex);
    return text_of(state_->contents);
}

ClipboardContents FakeClipboard::contents() const {
    std::lock_guard lock(state_->mutex);
    return state_->contents;
}

std::vector<ClipboardChange> FakeClipboard::changes() const {
    std::lock_guard lock(state_->mutex);
    return state_->changes;
}

std::vector<std::string> FakeClipboard::writes() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> texts;
    for (const auto& change : state_->changes) {
        if (change.by_program && change.text) texts.push_back(*change.text);
    }
    return texts;
}

std::size_t FakeClipboard::reads() const {
    std::lock_guard lock(state_->mutex);
    return state_->reads;
}

}  // namespace mq::fake
