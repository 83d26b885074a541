#pragma once
// Scripted global hotkeys: records registrations, lets a test press and release combinations,
// and plays another program that holds some of them.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/hotkeys.hpp"

namespace mq::fake {

struct HotkeyCall {
    enum class Kind { Register, Unregister } kind;
    KeyCombo combo;
    bool ok = false;
};

class FakeHotkeys final : public GlobalHotkeys {
public:
    Result<void> register_hotkey(const KeyCombo& combo, std::function<void()> on_press,
                                 std::function<void()> on_release) override;
    Result<void> unregister_hotkey(const KeyCombo& combo) override;
    bool is_registered(const KeyCombo& combo) const override;

    // Scripting: another program holds `combo`, so registering it is refused.
    void hold_elsewhere(const KeyCombo& combo);
    void release_elsewhere(const KeyCombo& combo);
    // The user presses the combination: its press handler runs on the calling thread. Answers
    // false when nothing is registered for it or it is already down (held keys press once).
    bool press(const KeyCombo& combo);
    // The user lets go: the release handler runs on a thread of its own, joined before this
    // returns. Answers false when nothing is registered for it or it is not down.
    bool release(const KeyCombo& combo);

    // Observations.
    std::vector<HotkeyCall> calls() const;
    std::vector<KeyCombo> registered() const;

private:
    struct Entry {
        std::function<void()> on_press;
        std::function<void()> on_release;
        bool down = false;
    };

    mutable std::mutex mutex_;
    std::map<KeyCombo, Entry> entries_;
    std::set<KeyCombo> elsewhere_;
    std::vector<HotkeyCall> calls_;
};

}  // namespace mq::fake
