#pragma once
// One press per hold of a registered hotkey, for every backend. A backend reports each key-down
// and key-up of the combinations it holds (a held key repeats its key-down, and the modifiers may
// be up before the key); this decides which key-down is a press, runs the press handler on the
// reporting thread, and runs the release handler on a watcher thread started for that press once
// the key is up. Backends report on the event-loop thread, which keeps the interface's promise.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/hotkeys.hpp"

namespace mq {

class HotkeyPresses {
public:
    HotkeyPresses() = default;
    // A press still held is never reported as released.
    ~HotkeyPresses();
    HotkeyPresses(const HotkeyPresses&) = delete;
    HotkeyPresses& operator=(const HotkeyPresses&) = delete;

    // The backend took `combo`, which it had not before.
    void add(const KeyCombo& combo, std::function<void()> on_press, std::function<void()> on_release);
    // A press of `combo` still held is then never reported as released.
    void remove(const KeyCombo& combo);

    // A key-down of `combo`; answers whether `combo` was added. The handlers may add and remove
    // combinations, this one too.
    bool key_down(const KeyCombo& combo);
    // A key-up of `combo`; answers whether it ended a press.
    bool key_up(const KeyCombo& combo);
    // While paused a key-down of an added combination is taken but runs nothing; pausing ends
    // the presses still held without reporting their release.
    void set_paused(bool paused);

private:
    struct Watch;
    struct Entry {
        std::function<void()> on_press;
        std::function<void()> on_release;
        std::shared_ptr<Watch> watch;  // set while the keys are down
    };
    static void start_watcher(std::shared_ptr<Watch> watch, std::function<void()> on_release);

    std::mutex mutex_;
    std::map<KeyCombo, Entry> entries_;
    bool paused_ = false;
};

}  // namespace mq
