#pragma once
// System-wide hotkeys that report press and release.
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace mq {

enum Modifier : std::uint32_t {
    kModShift = 1u << 0,
    kModControl = 1u << 1,
    kModAlt = 1u << 2,
    kModSuper = 1u << 3,
};

// A key combination: modifier bits and one key by its physical code name ("KeyA", "Digit7",
// "F5", "ArrowUp", "Space", ...). parse_accelerator (platform/accelerator.hpp) makes them.
struct KeyCombo {
    std::uint32_t modifiers = 0;
    std::string code;
    auto operator<=>(const KeyCombo&) const = default;
};

class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;
    // Refuses a combination that this or another program holds. `on_press` runs on the
    // event-loop thread; `on_release` on a watcher thread started for that press, once the key
    // is up again. Holding the keys down reports one press. Either callback may be empty.
    // Any thread may call; the work is done on the event-loop thread while the caller waits.
    virtual Result<void> register_hotkey(const KeyCombo& combo, std::function<void()> on_press,
                                         std::function<void()> on_release) = 0;
    // Fails for a combination that is not registered. A press still held is then never reported
    // as released.
    virtual Result<void> unregister_hotkey(const KeyCombo& combo) = 0;
    virtual bool is_registered(const KeyCombo& combo) const = 0;
    // While paused no combination fires and their keys reach the focused window as if none were
    // registered, so that a shortcut can be recorded there. A press held when the pause begins is
    // never reported as released. Registrations are answered as usual and take effect when the
    // pause ends. Any thread may call; the work is done on the event-loop thread.
    virtual void set_paused(bool paused) = 0;
};

}  // namespace mq
