#pragma once
// Scripted keystrokes: records every key event in order, with its time, and fails on demand.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.hpp"

namespace mq::fake {

struct KeyEvent {
    std::string key;  // "Alt", "Control", "Shift", or the character typed ("c")
    bool down = false;
    std::chrono::steady_clock::time_point at;
    // "Control down", "c up"
    std::string text() const { return key + (down ? " down" : " up"); }
};

class FakeKeys final : public KeySynthesizer {
public:
    Result<std::unique_ptr<KeySequence>> begin() override;

    // Scripting.
    void fail_begin(std::string error);
    // The key step with this index (counted from 0 over the fake's lifetime) fails with `error`
    // and sends nothing.
    void fail_step(std::size_t index, std::string error);
    // Called after each recorded event, outside the fake's lock (for example to change a fake
    // clipboard when the copy key goes down).
    void on_event(std::function<void(const KeyEvent&)> observer);
    // The user holds a key down for `time` from now (seen by wait_for_keys_up).
    void hold_user_key(std::chrono::milliseconds time);

    // Observations.
    std::vector<KeyEvent> events() const;
    std::vector<std::string> event_texts() const;
    std::size_t sequences_begun() const;
    std::size_t sequences_ended() const;

private:
    class Sequence;
    Result<void> step(std::vector<std::pair<std::string, bool>> records);
    bool user_key_down() const;

    mutable std::mutex mutex_;
    std::optional<std::string> begin_error_;
    std::map<std::size_t, std::string> step_errors_;
    std::size_t steps_ = 0;
    std::vector<KeyEvent> events_;
    std::function<void(const KeyEvent&)> observer_;
    std::size_t begun_ = 0;
    std::size_t ended_ = 0;
    std::chrono::steady_clock::time_point user_key_up_at_{};
};

}  // namespace mq::fake
