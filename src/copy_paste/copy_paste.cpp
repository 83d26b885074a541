#include "copy_paste/copy_paste.hpp"

#include <thread>
#include <vector>

#include "accessibility/accessibility.hpp"
#include "base/log.hpp"
#include "focus/previous_focus.hpp"
#include "framework/app.hpp"

namespace mq {
namespace {

// `held` go down in order, `key` (a character, or else `named`) is clicked, and `held` go up in
// reverse order.
Result<void> chord(KeySynthesizer& keys, const std::vector<NamedKey>& held, char32_t character,
                   std::optional<NamedKey> named = std::nullopt) {
    auto begun = keys.begin();
    if (!begun) return fail(begun.error());
    // Destroying the sequence releases whatever a failed step left held.
    std::unique_ptr<KeySequence> sequence = std::move(begun).value();

    (void)sequence->wait_for_keys_up(kUserKeysWait);
    // Modifiers still held from the hotkey would turn Control+C into, say, Control+Alt+C.
    for (NamedKey key : {NamedKey::Alt, NamedKey::Control, NamedKey::Shift}) {
        if (auto released = sequence->release(key); !released) return released;
    }
    std::this_thread::sleep_for(kModifierSettleDelay);
    for (NamedKey key : held) {
        if (auto pressed = sequence->press(key); !pressed) return pressed;
    }
    if (named) {
        if (auto pressed = sequence->press(*named); !pressed) return pressed;
        if (auto released = sequence->release(*named); !released) return released;
    } else if (auto clicked = sequence->click_character(character); !clicked) {
        return clicked;
    }
    for (auto key = held.rbegin(); key != held.rend(); ++key) {
        if (auto released = sequence->release(*key); !released) return released;
    }
    return {};
}

}  // namespace

Result<void> simulate_copy(KeySynthesizer& keys) { return simulate_copy(keys, CopyRoad::ControlC); }

Result<void> simulate_copy(KeySynthesizer& keys, CopyRoad road) {
    switch (road) {
        case CopyRoad::ControlC: return chord(keys, {NamedKey::Control}, U'c');
        case CopyRoad::ControlShiftC: return chord(keys, {NamedKey::Control, NamedKey::Shift}, U'c');
        case CopyRoad::Primary:
        case CopyRoad::NoKey: break;
    }
    return fail("Failed to copy: this window has no copy key the program may send");
}

Result<void> simulate_paste(KeySynthesizer& keys) { return simulate_paste(keys, PasteChord::ControlV); }

Result<void> simulate_paste(KeySynthesizer& keys, PasteChord paste) {
    switch (paste) {
        case PasteChord::ControlV: return chord(keys, {NamedKey::Control}, U'v');
        case PasteChord::ControlShiftV: return chord(keys, {NamedKey::Control, NamedKey::Shift}, U'v');
        case PasteChord::ShiftInsert: return chord(keys, {NamedKey::Shift}, 0, NamedKey::Insert);
        case PasteChord::NoKey: break;
    }
    return fail(kNoPasteKeyText);
}

Result<void> simulate_paste_command(const AppHandle& app) {
    await_input_permission();
    const auto& keys = app->platform().keys;
    if (!keys) return fail("Failed to paste: keystroke synthesis is not available");
    // Control+V goes to whatever has the focus: unless that is the window the answer belongs
    // to, it would land in the prompt window or in another program.
    const auto previous = app->state<PreviousFocus>();
    const auto target = previous ? previous->get() : std::nullopt;
    const auto& foreground = app->platform().foreground;
    if (!target || !foreground || foreground->current() != target) {
        print_failure("Failed to paste the answer: the window it belongs to did not take the focus; it is on the clipboard");
        return fail(kNotPastedText);
    }
    const PasteChord paste = window_keys(foreground->facts(*target)).paste;
    if (paste == PasteChord::NoKey) {
        print_failure("Failed to paste the answer: " + window_keys(foreground->facts(*target)).name +
                      " has no paste key the program may send; it is on the clipboard");
        return fail(kNoPasteKeyText);
    }
    if (paste == PasteChord::ShiftInsert) {
        // Those terminals paste the primary selection: the answer, which the page put on the clipboard.
        const auto& clipboard = app->platform().clipboard;
        auto answer = clipboard ? clipboard->read_text() : Result<std::string>(fail("The clipboard is not available"));
        if (!answer) return fail("Failed to paste into the terminal: " + answer.error());
        if (auto offered = clipboard->write_selection_text(answer.value()); !offered) return offered;
    }
    return simulate_paste(*keys, paste);
}

}  // namespace mq
