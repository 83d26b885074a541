#pragma once
// Scripted global hotkeys: records registrations, lets a test press and release combinations,
// and plays another program that holds some of them. Key events reach the event loop as a real
// keyboard's do, and the shared press rule turns them into presses and releases.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/main_loop.hpp"
#include "platform/hotkey_presses.hpp"
#include "platform/hotkeys.hpp"

namespace mq::fake {

struct HotkeyCall {
    enum class Kind { Register, Unregister } kind;
    KeyCombo combo;
    bool ok = false;
};

class FakeHotkeys final : public GlobalHotkeys {
public:
    explicit FakeHotkeys(std::shared_ptr<MainLoop> loop) : loop_(std::move(loop)) {}

    Result<void> register_hotkey(const KeyCombo& combo, std::function<void()> on_press,
                                 std::function<void()> on_release) override;
    Result<void> unregister_hotkey(const KeyCombo& combo) override;
    bool is_registered(const KeyCombo& combo) const override;
    void set_paused(bool paused) override;

    // Scripting: another program holds `combo`, so registering it is refused; one it takes while
    // the shortcuts are paused is dropped from ours when the pause ends.
    void hold_elsewhere(const KeyCombo& combo);
    void release_elsewhere(const KeyCombo& combo);
    // The user presses the combination, or the held keys repeat: the key-down is posted to the
    // event loop, where a first one runs the press handler. Returns at once, as a keyboard does.
    void press(const KeyCombo& combo);
    // The user lets go: the key-up is posted to the event loop, and the release handler of the
    // press runs on that press's watcher thread.
    void release(const KeyCombo& combo);

    // Observations.
    std::vector<HotkeyCall> calls() const;
    std::vector<KeyCombo> registered() const;
    bool paused() const;

private:
    std::shared_ptr<MainLoop> loop_;
    // Shared with the key events still queued on the loop.
    std::shared_ptr<HotkeyPresses> presses_ = std::make_shared<HotkeyPresses>();
    mutable std::mutex mutex_;
    std::set<KeyCombo> registered_;
    std::set<KeyCombo> elsewhere_;
    std::vector<HotkeyCall> calls_;
    bool paused_ = false;
};

}  // namespace mq::fake
