#include "platform/fake/fake_hotkeys.hpp"

#include "platform/accelerator.hpp"

namespace mq::fake {

Result<void> FakeHotkeys::register_hotkey(const KeyCombo& combo, std::function<void()> on_press,
                                          std::function<void()> on_release) {
    std::lock_guard lock(mutex_);
    Result<void> outcome;
    if (registered_.contains(combo)) {
        outcome = fail(format_accelerator(combo) + " is already registered");
    } else if (elsewhere_.contains(combo)) {
        outcome = fail(format_accelerator(combo) + " is already registered by another program");
    } else {
        registered_.insert(combo);
        presses_->add(combo, std::move(on_press), std::move(on_release));
    }
    calls_.push_back({HotkeyCall::Kind::Register, combo, outcome.ok()});
    return outcome;
}

Result<void> FakeHotkeys::unregister_hotkey(const KeyCombo& combo) {
    std::lock_guard lock(mutex_);
    Result<void> outcome;
    if (registered_.erase(combo) == 0) {
        outcome = fail(format_accelerator(combo) + " is not registered");
    } else {
        presses_->remove(combo);
    }
    calls_.push_back({HotkeyCall::Kind::Unregister, combo, outcome.ok()});
    return outcome;
}

bool FakeHotkeys::is_registered(const KeyCombo& combo) const {
    std::lock_guard lock(mutex_);
    return registered_.contains(combo);
}

void FakeHotkeys::set_paused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused_ && !paused) {
        // As on X11: what another program took while ours were let go is no longer ours.
        for (auto it = registered_.begin(); it != registered_.end();) {
            if (!elsewhere_.contains(*it)) {
                ++it;
                continue;
            }
            presses_->remove(*it);
            it = registered_.erase(it);
        }
    }
    paused_ = paused;
    presses_->set_paused(paused);
}

bool FakeHotkeys::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void FakeHotkeys::hold_elsewhere(const KeyCombo& combo) {
    std::lock_guard lock(mutex_);
    elsewhere_.insert(combo);
}

void FakeHotkeys::release_elsewhere(const KeyCombo& combo) {
    std::lock_guard lock(mutex_);
    elsewhere_.erase(combo);
}

void FakeHotkeys::press(const KeyCombo& combo) {
    loop_->post([presses = presses_, combo] { presses->key_down(combo); });
}

void FakeHotkeys::release(const KeyCombo& combo) {
    loop_->post([presses = presses_, combo] { presses->key_up(combo); });
}

std::vector<HotkeyCall> FakeHotkeys::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<KeyCombo> FakeHotkeys::registered() const {
    std::lock_guard lock(mutex_);
    return {registered_.begin(), registered_.end()};
}

}  // namespace mq::fake
