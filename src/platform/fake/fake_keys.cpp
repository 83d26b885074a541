#include "platform/fake/fake_keys.hpp"

#include <algorithm>
#include <thread>

namespace mq::fake {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

}  // namespace

class FakeKeys::Sequence final : public KeySequence {
public:
    explicit Sequence(FakeKeys& owner) : owner_(owner) {}
    ~Sequence() override {
        for (NamedKey key : held_) (void)owner_.step({{std::string(key_name(key)), false}});
        std::lock_guard lock(owner_.mutex_);
        ++owner_.ended_;
    }

    Result<void> press(NamedKey key) override {
        auto done = owner_.step({{std::string(key_name(key)), true}});
        if (done && std::find(held_.begin(), held_.end(), key) == held_.end()) held_.push_back(key);
        return done;
    }
    Result<void> release(NamedKey key) override {
        auto done = owner_.step({{std::string(key_name(key)), false}});
        if (done) std::erase(held_, key);
        return done;
    }
    Result<void> click_character(char32_t character) override {
        const std::string key = utf8(character);
        return owner_.step({{key, true}, {key, false}});
    }
    bool wait_for_keys_up(std::chrono::milliseconds limit) override {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (owner_.user_key_down()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
        return true;
    }

private:
    FakeKeys& owner_;
    std::vector<NamedKey> held_;
};

Result<std::unique_ptr<KeySequence>> FakeKeys::begin() {
    std::lock_guard lock(mutex_);
    if (begin_error_) return fail(*begin_error_);
    ++begun_;
    return std::unique_ptr<KeySequence>(std::make_unique<Sequence>(*this));
}

Result<void> FakeKeys::step(std::vector<std::pair<std::string, bool>> records) {
    std::function<void(const KeyEvent&)> observer;
    std::vector<KeyEvent> recorded;
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = steps_++;
        if (auto it = step_errors_.find(index); it != step_errors_.end()) return fail(it->second);
        for (auto& [key, down] : records) {
            events_.push_back({key, down, std::chrono::steady_clock::now()});
            recorded.push_back(events_.back());
        }
        observer = observer_;
    }
    if (observer) {
        for (const auto& event : recorded) observer(event);
    }
    return {};
}

void FakeKeys::hold_user_key(std::chrono::milliseconds time) {
    std::lock_guard lock(mutex_);
    user_key_up_at_ = std::chrono::steady_clock::now() + time;
}

bool FakeKeys::user_key_down() const {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::now() < user_key_up_at_;
}

void FakeKeys::fail_begin(std::string error) {
    std::lock_guard lock(mutex_);
    begin_error_ = std::move(error);
}

void FakeKeys::fail_step(std::size_t index, std::string error) {
    std::lock_guard lock(mutex_);
    step_errors_[index] = std::move(error);
}

void FakeKeys::on_event(std::function<void(const KeyEvent&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<KeyEvent> FakeKeys::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> FakeKeys::event_texts() const {
    std::vector<std::string> texts;
    for (const auto& event : events()) texts.push_back(event.text());
    return texts;
}

std::size_t FakeKeys::sequences_begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
}

std::size_t FakeKeys::sequences_ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

}  // namespace mq::fake
