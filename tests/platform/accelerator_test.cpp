#include "platform/accelerator.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/json.hpp"

namespace mq {
namespace {

struct Accepted {
    std::string text;
    std::string canonical;
};

TEST(ParseAccelerator, AcceptsRecorderTextsCodesAndHandWrittenForms) {
    const std::vector<Accepted> cases = {
        // What the page's recorder writes: modifiers in the order pressed, short key names.
        {"CommandOrControl+Shift+K", "shift+control+KeyK"},
        {"Shift+CommandOrControl+K", "shift+control+KeyK"},
        {"CommandOrControl+Shift+Space", "shift+control+Space"},
        {"Alt+7", "alt+Digit7"},
        {"CommandOrControl+Num1", "control+Numpad1"},
        {"CommandOrControl+NumEnter", "control+NumpadEnter"},
        {"Alt+Up", "alt+ArrowUp"},
        {"CommandOrControl+Escape", "control+Escape"},
        {"Shift+F5", "shift+F5"},
        {"CommandOrControl+Minus", "control+Minus"},
        // Physical code names and the other modifier spellings.
        {"Ctrl+KeyA", "control+KeyA"},
        {"Control+Alt+Super+Shift+ArrowLeft", "shift+control+alt+super+ArrowLeft"},
        {"Super+Digit0", "super+Digit0"},
        {"Ctrl+Numpad9", "control+Numpad9"},
        {"Ctrl+Alt+X", "control+alt+KeyX"},
        {"Alt+F24", "alt+F24"},
        // A key alone parses; whether it is useful is the caller's business.
        {"F9", "F9"},
        // Letter case does not matter, blanks around names do not either.
        {"commandorcontrol+SHIFT+k", "shift+control+KeyK"},
        {"  Ctrl + Shift +  keyk  ", "shift+control+KeyK"},
        {"\tAlt+\u00a0Space\u3000", "alt+Space"},
        // Punctuation by character or by code.
        {"Ctrl+=", "control+Equal"},
        {"Ctrl+/", "control+Slash"},
        {"Ctrl+Backquote", "control+Backquote"},
        // The canonical form parses back to itself.
        {"shift+control+alt+super+KeyK", "shift+control+alt+super+KeyK"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(format_accelerator(parsed.value()), c.canonical) << c.text;
    }
}

struct Refused {
    std::string text;
    std::string error;
};

TEST(ParseAccelerator, RefusesWithAClearReason) {
    const std::vector<Refused> cases = {
        {"", "Shortcut is empty"},
        {"   \t", "Shortcut is empty"},
        {"\u2003", "Shortcut is empty"},
        {"CommandOrControl+", "Shortcut ends with '+' and names no key"},
        {"Ctrl+Shift+ ", "Shortcut ends with '+' and names no key"},
        {"+K", "Shortcut has an empty name before a '+'"},
        {"Ctrl++K", "Shortcut has an empty name before a '+'"},
        {"K+Shift", "Modifier 'Shift' comes after the key 'K'; modifiers must come first"},
        {"Shift", "Shortcut names no key, only modifiers"},
        {"Ctrl+Alt", "Shortcut names no key, only modifiers"},
        {"Ctrl+K+L", "Shortcut names more than one key: 'K' and 'L'"},
        {"CommandOrControl+Ctrl+K", "Modifier 'Ctrl' is given twice"},
        {"Shift+shift+K", "Modifier 'shift' is given twice"},
        {"Ctrl+Foo", "Unknown key 'Foo'"},
        {"Hyper+K", "Unknown key 'Hyper'"},
        // Lock keys and the modifiers' own keys are not shortcut keys.
        {"Ctrl+CapsLock", "Unknown key 'CapsLock'"},
        {"Ctrl+ShiftLeft", "Unknown key 'ShiftLeft'"},
        {"Ctrl+KeyAA", "Unknown key 'KeyAA'"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_FALSE(parsed.ok()) << "accepted: " << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

TEST(ParseAccelerator, EveryKeyAndModifierSetRoundTripsThroughTheCanonicalForm) {
    ASSERT_FALSE(accelerator_key_codes().empty());
    for (std::string_view code : accelerator_key_codes()) {
        for (std::uint32_t modifiers = 0; modifiers < 16; ++modifiers) {
            const KeyCombo combo{modifiers, std::string(code)};
            const std::string text = format_accelerator(combo);
            auto parsed = parse_accelerator(text);
            ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
            EXPECT_EQ(parsed.value(), combo) << text;
        }
    }
}

TEST(ParseAccelerator, RecorderShortNamesNameTheSameKeyAsTheirCodes) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"A", "KeyA"}, {"z", "KeyZ"}, {"1", "Digit1"}, {"Num0", "Numpad0"},
        {"NumAdd", "NumpadAdd"}, {"NumDecimal", "NumpadDecimal"}, {"Left", "ArrowLeft"},
        {"Right", "ArrowRight"}, {"Down", "ArrowDown"}, {"Esc", "Escape"}, {"Return", "Enter"},
    };
    for (const auto& [short_name, code] : pairs) {
        auto a = parse_accelerator("Alt+" + short_name);
        auto b = parse_accelerator("Alt+" + code);
        ASSERT_TRUE(a.ok() && b.ok()) << short_name;
        EXPECT_EQ(a.value(), b.value()) << short_name;
        EXPECT_EQ(a.value().code, code);
    }
}

// The configuration page records only the keys in this list, under these names; the parser must
// take each of them, and every key it knows must be recordable.
TEST(ParseAccelerator, KnowsExactlyTheKeysTheRecorderRecords) {
    std::ifstream file(MQ_SOURCE_DIR "/web/src/config/shortcut/keyNames.json");
    ASSERT_TRUE(file) << "the recorder's key list is missing";
    const Json names = Json::parse(file);
    ASSERT_TRUE(names.is_array());
    ASSERT_FALSE(names.empty());

    std::set<std::string> recordable;
    for (const auto& name : names) {
        const std::string text = "CommandOrControl+Alt+Shift+" + name.get<std::string>();
        auto parsed = parse_accelerator(text);
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
        EXPECT_TRUE(recordable.insert(parsed.value().code).second) << name << " names a key twice";
    }
    std::string unrecordable;
    for (std::string_view code : accelerator_key_codes()) {
        if (!recordable.contains(std::string(code))) unrecordable += " " + std::string(code);
    }
    EXPECT_EQ(unrecordable, "") << "the parser knows keys that the recorder never records";
}

}  // namespace
}  // namespace mq
