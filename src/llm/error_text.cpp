#include "llm/error_text.hpp"

#include <array>
#include <utility>

#include "framework/bounded_json.hpp"
#include "text/text.hpp"

namespace mq::llm {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view prefix) {
    return at <= text.size() && text::starts_with_ignoring_ascii_case(text.substr(at), prefix);
}

// Where the element opened at `at` ("<script ...") ends: past its closing tag.
std::size_t past_closing_tag(std::string_view html, std::size_t at, std::string_view name) {
    const std::string closing = "</" + std::string(name);
    for (std::size_t i = html.find('<', at + 1); i != std::string_view::npos; i = html.find('<', i + 1)) {
        if (starts_with_ignoring_case(html, i, closing)) {
            const std::size_t end = html.find('>', i);
            return end == std::string_view::npos ? html.size() : end + 1;
        }
    }
    return html.size();
}

// How far the markup starting with '<' at `at` reaches; scripts, styles and comments whole.
std::size_t past_markup(std::string_view html, std::size_t at) {
    if (html.substr(at).starts_with("<!--")) {
        const std::size_t end = html.find("-->", at + 4);
        return end == std::string_view::npos ? html.size() : end + 3;
    }
    for (const std::string_view name : {std::string_view("script"), std::string_view("style")}) {
        const std::size_t after = at + 1 + name.size();
        if (starts_with_ignoring_case(html, at + 1, name) &&
            (after == html.size() || html[after] == '>' || is_blank(html[after]) || html[after] == '/')) {
            return past_closing_tag(html, at, name);
        }
    }
    const std::size_t end = html.find('>', at);
    return end == std::string_view::npos ? html.size() : end + 1;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEntities{{
    {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}}};

// The words of an HTML page: tags dropped, the common entities decoded, blanks folded to one.
std::string text_of_markup(std::string_view html) {
    std::string out;
    bool blank = false;
    const auto put = [&](std::string_view text) {
        if (blank && !out.empty()) out.push_back(' ');
        blank = false;
        out.append(text);
    };
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            i = past_markup(html, i);
            blank = true;
            continue;
        }
        if (is_blank(c)) {
            blank = true;
            ++i;
            continue;
        }
        if (c == '&') {
            bool decoded = false;
            for (const auto& [entity, character] : kEntities) {
                if (starts_with_ignoring_case(html, i, entity)) {
                    put(character);
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        put(html.substr(i, 1));
        ++i;
    }
    return out;
}

// The first `count` characters of valid UTF-8, with an ellipsis where something was cut.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (starts_character && seen++ == count) break;
    }
    if (at == text.size()) return std::string(text);
    return std::string(text.substr(0, at)) + "\u2026";
}

}  // namespace

std::optional<std::string> error_message_of(const Json& error) {
    if (!error.is_object()) return std::nullopt;
    const auto message = error.find("message");
    if (message == error.end() || !message->is_string() || message->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return message->get<std::string>();
}

std::optional<std::string> whole_answer_failure(const Json& answer, bool has_text) {
    if (!answer.is_object()) return has_text ? std::nullopt : std::optional<std::string>("API error: the answer holds no text");
    const Json* response = &answer;
    if (const auto inner = answer.find("response"); !answer.contains("status") && inner != answer.end() && inner->is_object()) {
        response = &*inner;
    }
    const auto status = response->find("status");
    const std::string status_text = status != response->end() && status->is_string() ? status->get<std::string>() : "";
    const auto error = response->find("error");
    const std::optional<std::string> message = error != response->end() ? error_message_of(*error) : std::nullopt;
    if (message) return "API error: " + *message;
    if (status_text == "failed") return "API error: " + std::string(kNoReasonGiven);
    if (has_text || status_text == "completed") return std::nullopt;
    return "API error: the answer holds no text" + (status_text.empty() ? "" : " (its status is " + status_text + ")");
}

std::string readable_error_body(std::string_view text) {
    if (auto parsed = parse_bounded_json(text); parsed && parsed.value().is_object()) {
        if (const auto error = parsed.value().find("error"); error != parsed.value().end()) {
            if (auto message = error_message_of(*error)) return std::move(*message);
        }
    }
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    if (first < text.size() && text[first] == '<') return first_characters(text_of_markup(text), kShownBodyCharacters);
    return first_characters(text, kShownBodyCharacters);
}

}  // namespace mq::llm
