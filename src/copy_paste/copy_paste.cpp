#include "copy_paste/copy_paste.hpp"

#include <thread>

#include "accessibility/accessibility.hpp"
#include "base/log.hpp"
#include "focus/previous_focus.hpp"
#include "framework/app.hpp"

namespace mq {
namespace {

Result<void> control_chord(KeySynthesizer& keys, char32_t character) {
    auto begun = keys.begin();
    if (!begun) return fail(begun.error());
    // Destroying the sequence releases whatever a failed step left held.
    std::unique_ptr<KeySequence> sequence = std::move(begun).value();

    // Modifiers still held from the hotkey would turn Control+C into, say, Control+Alt+C.
    for (NamedKey key : {NamedKey::Alt, NamedKey::Control, NamedKey::Shift}) {
        if (auto released = sequence->release(key); !released) return released;
    }
    std::this_thread::sleep_for(kModifierSettleDelay);
    if (auto pressed = sequence->press(NamedKey::Control); !pressed) return pressed;
    if (auto clicked = sequence->click_character(character); !clicked) return clicked;
    return sequence->release(NamedKey::Control);
}

}  // namespace

Result<void> simulate_copy(KeySynthesizer& keys) { return control_chord(keys, U'c'); }

Result<void> simulate_paste(KeySynthesizer& keys) { return control_chord(keys, U'v'); }

Result<void> simulate_paste_command(const AppHandle& app) {
    await_input_permission();
    const auto& keys = app->platform().keys;
    if (!keys) return fail("Keystroke synthesis is not available");
    // Control+V goes to whatever has the focus: unless that is the window the answer belongs
    // to, it would land in the prompt window or in another program.
    const auto previous = app->state<PreviousFocus>();
    const auto target = previous ? previous->get() : std::nullopt;
    const auto& foreground = app->platform().foreground;
    if (!target || !foreground || foreground->current() != target) {
        print_failure(kNotPastedText);
        return fail(kNotPastedText);
    }
    return simulate_paste(*keys);
}

}  // namespace mq
