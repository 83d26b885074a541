#include "framework/bounded_json.hpp"

#include <string>

namespace mq {

bool nests_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            if (++depth > max_depth) return false;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return true;
}

namespace {

std::string size_text(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

template <class J>
Result<J> parse_within(std::string_view text, JsonBounds bounds) {
    if (text.size() > bounds.max_bytes) return fail("is larger than " + size_text(bounds.max_bytes));
    if (!nests_within(text, bounds.max_depth))
        return fail("nests deeper than " + std::to_string(bounds.max_depth) + " levels");
    try {
        return J::parse(text.begin(), text.end());
    } catch (const typename J::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ...": keep the part
        // after the tag. A number too large for a double is an out_of_range error, not a
        // parse_error, and must not escape either.
        std::string what = e.what();
        const auto tag_end = what.find("] ");
        return fail(tag_end == std::string::npos ? what : what.substr(tag_end + 2));
    }
}

}  // namespace

Result<Json> parse_bounded_json(std::string_view text, JsonBounds bounds) {
    return parse_within<Json>(text, bounds);
}

Result<OrderedJson> parse_bounded_ordered_json(std::string_view text, JsonBounds bounds) {
    return parse_within<OrderedJson>(text, bounds);
}

}  // namespace mq
