#include "platform/fake/fake_hotkeys.hpp"

#include <thread>

#include "platform/accelerator.hpp"

namespace mq::fake {

Result<void> FakeHotkeys::register_hotkey(const KeyCombo& combo, std::function<void()> on_press,
                                          std::function<void()> on_release) {
    std::lock_guard lock(mutex_);
    Result<void> outcome;
    if (entries_.contains(combo)) {
        outcome = fail(format_accelerator(combo) + " is already registered");
    } else if (elsewhere_.contains(combo)) {
        outcome = fail(format_accelerator(combo) + " is already registered by another program");
    } else {
        entries_[combo] = Entry{std::move(on_press), std::move(on_release)};
    }
    calls_.push_back({HotkeyCall::Kind::Register, combo, outcome.ok()});
    return outcome;
}

Result<void> FakeHotkeys::unregister_hotkey(const KeyCombo& combo) {
    std::lock_guard lock(mutex_);
    Result<void> outcome;
    if (entries_.erase(combo) == 0) outcome = fail(format_accelerator(combo) + " is not registered");
    calls_.push_back({HotkeyCall::Kind::Unregister, combo, outcome.ok()});
    return outcome;
}

bool FakeHotkeys::is_registered(const KeyCombo& combo) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(combo);
}

void FakeHotkeys::hold_elsewhere(const KeyCombo& combo) {
    std::lock_guard lock(mutex_);
    elsewhere_.insert(combo);
}

void FakeHotkeys::release_elsewhere(const KeyCombo& combo) {
    std::lock_guard lock(mutex_);
    elsewhere_.erase(combo);
}

bool FakeHotkeys::press(const KeyCombo& combo) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(combo);
        if (it == entries_.end() || it->second.down) return false;
        it->second.down = true;
        handler = it->second.on_press;
    }
    if (handler) handler();
    return true;
}

bool FakeHotkeys::release(const KeyCombo& combo) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(combo);
        if (it == entries_.end() || !it->second.down) return false;
        it->second.down = false;
        handler = it->second.on_release;
    }
    if (handler) std::thread(handler).join();
    return true;
}

std::vector<HotkeyCall> FakeHotkeys::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<KeyCombo> FakeHotkeys::registered() const {
    std::lock_guard lock(mutex_);
    std::vector<KeyCombo> combos;
    for (const auto& [combo, entry] : entries_) combos.push_back(combo);
    return combos;
}

}  // namespace mq::fake
