#include "platform/accelerator.hpp"

#include <array>
#include <cstddef>
#include <optional>

#include "text/text.hpp"

namespace mq {
namespace {

struct KeyName {
    std::string code;
    std::vector<std::string> aliases;
};

const std::vector<KeyName>& key_names() {
    static const std::vector<KeyName> names = [] {
        std::vector<KeyName> list;
        for (char c = 'A'; c <= 'Z'; ++c) list.push_back({std::string("Key") + c, {std::string(1, c)}});
        for (char c = '0'; c <= '9'; ++c) list.push_back({std::string("Digit") + c, {std::string(1, c)}});
        for (int i = 1; i <= 24; ++i) list.push_back({"F" + std::to_string(i), {}});
        // The recorder shortens "Numpad" to "Num" and drops "Arrow".
        for (char c = '0'; c <= '9'; ++c) list.push_back({std::string("Numpad") + c, {std::string("Num") + c}});
        for (const char* op : {"Add", "Subtract", "Multiply", "Divide", "Decimal", "Enter", "Equal"}) {
            list.push_back({std::string("Numpad") + op, {std::string("Num") + op}});
        }
        for (const char* dir : {"Up", "Down", "Left", "Right"}) {
            list.push_back({std::string("Arrow") + dir, {dir}});
        }
        const std::vector<KeyName> named = {
            {"Space", {}},       {"Enter", {"Return"}},  {"Tab", {}},
            {"Backspace", {}},   {"Escape", {"Esc"}},    {"Insert", {}},
            {"Delete", {"Del"}}, {"Home", {}},           {"End", {}},
            {"PageUp", {}},      {"PageDown", {}},       {"PrintScreen", {}},
            {"ScrollLock", {}},  {"Pause", {}},          {"ContextMenu", {}},
            {"Minus", {"-"}},    {"Equal", {"="}},       {"BracketLeft", {"["}},
            {"BracketRight", {"]"}}, {"Backslash", {"\\"}}, {"Semicolon", {";"}},
            {"Quote", {"'"}},    {"Backquote", {"`"}},   {"Comma", {","}},
            {"Period", {"."}},   {"Slash", {"/"}},       {"IntlBackslash", {}},
            {"AudioVolumeUp", {}}, {"AudioVolumeDown", {}}, {"AudioVolumeMute", {}},
            {"MediaPlayPause", {}}, {"MediaTrackNext", {}}, {"MediaTrackPrevious", {}},
            {"MediaStop", {}},
        };
        list.insert(list.end(), named.begin(), named.end());
        return list;
    }();
    return names;
}

const std::string* find_key(std::string_view name) {
    for (const auto& key : key_names()) {
        if (text::equals_ignoring_ascii_case(key.code, name)) return &key.code;
        for (const auto& alias : key.aliases) {
            if (text::equals_ignoring_ascii_case(alias, name)) return &key.code;
        }
    }
    return nullptr;
}

std::optional<std::uint32_t> find_modifier(std::string_view name) {
    struct Entry {
        std::string_view name;
        std::uint32_t bit;
    };
    static constexpr std::array<Entry, 6> modifiers{{
        {"CommandOrControl", kModControl},
        {"Control", kModControl},
        {"Ctrl", kModControl},
        {"Alt", kModAlt},
        {"Shift", kModShift},
        {"Super", kModSuper},
    }};
    for (const auto& m : modifiers) {
        if (text::equals_ignoring_ascii_case(m.name, name)) return m.bit;
    }
    return std::nullopt;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

}  // namespace

Result<KeyCombo> parse_accelerator(std::string_view text) {
    if (text::trim_unicode_whitespace(text).empty()) return fail("Shortcut is empty");

    KeyCombo combo;
    std::string_view key_token;
    std::string_view rest = text;
    while (true) {
        const std::size_t plus = rest.find('+');
        const bool last = plus == std::string_view::npos;
        const std::string_view token = text::trim_unicode_whitespace(last ? rest : rest.substr(0, plus));

        if (token.empty()) {
            if (last) return fail("Shortcut ends with '+' and names no key");
            return fail("Shortcut has an empty name before a '+'");
        }
        if (auto bit = find_modifier(token)) {
            if (!key_token.empty()) {
                return fail("Modifier " + quoted(token) + " comes after the key " + quoted(key_token) +
                            "; modifiers must come first");
            }
            if (combo.modifiers & *bit) return fail("Modifier " + quoted(token) + " is given twice");
            combo.modifiers |= *bit;
        } else if (const std::string* code = find_key(token)) {
            if (!key_token.empty()) {
                return fail("Shortcut names more than one key: " + quoted(key_token) + " and " + quoted(token));
            }
            key_token = token;
            combo.code = *code;
        } else {
            return fail("Unknown key " + quoted(token));
        }

        if (last) break;
        rest.remove_prefix(plus + 1);
    }
    if (key_token.empty()) return fail("Shortcut names no key, only modifiers");
    return combo;
}

std::string format_accelerator(const KeyCombo& combo) {
    std::string text;
    if (combo.modifiers & kModShift) text += "shift+";
    if (combo.modifiers & kModControl) text += "control+";
    if (combo.modifiers & kModAlt) text += "alt+";
    if (combo.modifiers & kModSuper) text += "super+";
    return text + combo.code;
}

const std::vector<std::string_view>& accelerator_key_codes() {
    static const std::vector<std::string_view> codes = [] {
        std::vector<std::string_view> list;
        for (const auto& key : key_names()) list.push_back(key.code);
        return list;
    }();
    return codes;
}

}  // namespace mq
