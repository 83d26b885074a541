#include "platform/hotkey_presses.hpp"

#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>

#include "base/log.hpp"

namespace mq {

// One press, from key-down until key-up.
struct HotkeyPresses::Watch {
    enum class State { Held, Released, Cancelled };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Held;

    void end(State final_state) {
        {
            std::lock_guard lock(mutex);
            state = final_state;
        }
        changed.notify_all();
    }
};

HotkeyPresses::~HotkeyPresses() {
    for (auto& [combo, entry] : entries_) {
        if (entry.watch) entry.watch->end(Watch::State::Cancelled);
    }
}

void HotkeyPresses::add(const KeyCombo& combo, std::function<void()> on_press, std::function<void()> on_release) {
    std::lock_guard lock(mutex_);
    entries_.emplace(combo, Entry{std::move(on_press), std::move(on_release), nullptr});
}

void HotkeyPresses::remove(const KeyCombo& combo) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(combo);
    if (it == entries_.end()) return;
    if (it->second.watch) it->second.watch->end(Watch::State::Cancelled);
    entries_.erase(it);
}

bool HotkeyPresses::key_down(const KeyCombo& combo) {
    std::function<void()> on_press;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(combo);
        if (it == entries_.end()) return false;
        Entry& entry = it->second;
        if (paused_) return true;
        // Auto-repeat while held: only key-downs arrive; the first one counts.
        if (entry.watch) return true;
        entry.watch = std::make_shared<Watch>();
        if (entry.on_release) start_watcher(entry.watch, entry.on_release);
        on_press = entry.on_press;
    }
    // Outside the lock: the handler may add or remove combinations.
    if (on_press) on_press();
    return true;
}

bool HotkeyPresses::key_up(const KeyCombo& combo) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(combo);
    if (it == entries_.end() || !it->second.watch) return false;
    it->second.watch->end(Watch::State::Released);
    it->second.watch.reset();
    return true;
}

void HotkeyPresses::set_paused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    if (!paused) return;
    for (auto& [combo, entry] : entries_) {
        if (entry.watch) entry.watch->end(Watch::State::Cancelled);
        entry.watch.reset();
    }
}

void HotkeyPresses::start_watcher(std::shared_ptr<Watch> watch, std::function<void()> on_release) {
    using State = Watch::State;
    try {
        std::thread([watch = std::move(watch), on_release = std::move(on_release)] {
            std::unique_lock lock(watch->mutex);
            watch->changed.wait(lock, [&] { return watch->state != State::Held; });
            const bool released = watch->state == State::Released;
            lock.unlock();
            if (released) on_release();
        }).detach();
    } catch (const std::system_error& error) {
        print_failure(std::string("Failed to start the shortcut release watcher: ") + error.what());
    }
}

}  // namespace mq
