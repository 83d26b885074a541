#pragma once
// A strict reader of a desktop entry's Exec value, written from the entry format's rules alone:
// string escapes undone first, then the argument quoting, then "%%". It answers nothing for a
// value a launcher might read otherwise (an unknown escape, a reserved character left bare, a
// field code), so a writer's output is held to what every launcher reads the same way.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::test {

inline std::optional<std::string> unescape_string_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out.push_back(value[i]);
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            default: return std::nullopt;
        }
    }
    return out;
}

inline std::optional<std::string> expand_percent(std::string_view argument) {
    std::string out;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        out.push_back(argument[i]);
        if (argument[i] != '%') continue;
        if (i + 1 == argument.size() || argument[i + 1] != '%') return std::nullopt;  // a field code
        ++i;
    }
    return out;
}

// The program and its arguments as a launcher hands them to the program.
inline std::optional<std::vector<std::string>> read_exec(std::string_view value) {
    auto text = unescape_string_value(value);
    if (!text) return std::nullopt;
    constexpr std::string_view reserved = "\t\n\"'\\><~|&;$*?#()`";
    constexpr std::string_view escaped_in_quotes = "\"`$\\";
    std::vector<std::string> arguments;
    std::optional<std::string> current;
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == ' ') {
            if (current) arguments.push_back(std::move(*current));
            current.reset();
        } else if (c == '"') {
            if (!current) current.emplace();
            for (++i;; ++i) {
                if (i == text->size()) return std::nullopt;  // unterminated
                char q = (*text)[i];
                if (q == '"') break;
                if (q == '\\') {
                    if (++i == text->size() || escaped_in_quotes.find((*text)[i]) == std::string_view::npos) return std::nullopt;
                    q = (*text)[i];
                } else if (q == '`' || q == '$') {
                    return std::nullopt;
                }
                current->push_back(q);
            }
        } else if (reserved.find(c) != std::string_view::npos) {
            return std::nullopt;
        } else {
            if (!current) current.emplace();
            current->push_back(c);
        }
    }
    if (current) arguments.push_back(std::move(*current));
    for (auto& argument : arguments) {
        auto expanded = expand_percent(argument);
        if (!expanded) return std::nullopt;
        argument = std::move(*expanded);
    }
    return arguments;
}

}  // namespace mq::test
