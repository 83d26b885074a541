#include "net/headers.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace mq::net {

namespace {

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool is_valid_header_name(std::string_view name) {
    if (name.empty()) return false;
    constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
    for (char c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && kTokenPunctuation.find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool is_valid_header_value(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
    }
    return true;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (length > (UINT64_MAX - digit) / 10) return std::nullopt;
        length = length * 10 + digit;
    }
    return length;
}

std::string_view content_type_charset(std::string_view content_type) {
    std::size_t semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view rest = content_type.substr(semicolon + 1);
        const std::size_t next = rest.find(';');
        std::string_view param = trim_blanks(rest.substr(0, next));
        const std::size_t eq = param.find('=');
        if (eq != std::string_view::npos && text::equals_ignoring_ascii_case(trim_blanks(param.substr(0, eq)), "charset")) {
            std::string_view value = trim_blanks(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return value;
        }
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
    }
    return {};
}

bool media_type_is(std::string_view content_type, std::string_view type) {
    return text::equals_ignoring_ascii_case(trim_blanks(content_type.substr(0, content_type.find(';'))), type);
}

std::optional<std::string> ResponseHead::header(std::string_view name) const {
    for (const auto& field : headers) {
        if (text::equals_ignoring_ascii_case(field.name, name)) return field.value;
    }
    return std::nullopt;
}

HeadReader::Step HeadReader::add_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        head_ = ResponseHead{};
        bytes_ = 0;
        // "HTTP/1.1 200 OK", "HTTP/2 200": three digits after the version.
        const std::size_t space = line.find(' ');
        const std::string_view code = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1, 3);
        const bool digits = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) head_.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
        return Step::More;
    }
    if (trim_blanks(line).empty()) {
        const bool interim = head_.status < 200;
        const bool followed = head_.status / 100 == 3 && head_.header("Location");
        return interim || followed ? Step::More : Step::Final;
    }
    bytes_ += line.size();
    if (bytes_ > kMaxHeadBytes) return Step::TooLarge;
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        head_.headers.push_back(Header{std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
    }
    return Step::More;
}

}  // namespace mq::net
