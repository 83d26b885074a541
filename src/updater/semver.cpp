#include "updater/semver.hpp"


namespace mq::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool is_numeric(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!is_digit(c)) return false;
    }
    return true;
}

std::string quoted(char c) { return std::string("'") + c + "'"; }

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }
    std::string_view rest() const { return text_.substr(pos_); }

    Result<std::uint64_t> number(std::string_view what) {
        if (at_end()) return fail("unexpected end of input while parsing " + std::string(what));
        if (!is_digit(peek())) return fail("unexpected character " + quoted(peek()) + " while parsing " + std::string(what));
        const std::size_t start = pos_;
        std::uint64_t value = 0;
        while (!at_end() && is_digit(peek())) {
            const std::uint64_t digit = static_cast<std::uint64_t>(peek() - '0');
            if (value > (UINT64_MAX - digit) / 10) return fail("value of " + std::string(what) + " is too large");
            value = value * 10 + digit;
            advance();
        }
        if (pos_ - start > 1 && text_[start] == '0') return fail("invalid leading zero in " + std::string(what));
        return value;
    }

    // Dot-separated identifiers up to `stop` (or the end).
    Result<std::string> identifiers(std::string_view what, char stop, bool numeric_without_leading_zero) {
        const std::size_t start = pos_;
        std::size_t segment_start = pos_;
        while (true) {
            if (at_end() || peek() == stop || peek() == '.') {
                std::string_view segment = text_.substr(segment_start, pos_ - segment_start);
                if (segment.empty()) {
                    if (at_end() && segment_start == start) {
                        return fail("unexpected end of input while parsing " + std::string(what));
                    }
                    return fail("empty identifier segment in " + std::string(what));
                }
                if (numeric_without_leading_zero && is_numeric(segment) && segment.size() > 1 && segment[0] == '0') {
                    return fail("invalid leading zero in " + std::string(what));
                }
                if (at_end() || peek() == stop) break;
                advance();
                segment_start = pos_;
                continue;
            }
            if (!is_identifier_char(peek())) {
                return fail("unexpected character " + quoted(peek()) + " while parsing " + std::string(what));
            }
            advance();
        }
        return std::string(text_.substr(start, pos_ - start));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Numeric identifiers without leading zeros compare by length first, then digit by digit.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
    while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
    if (auto c = a.size() <=> b.size(); c != 0) return c;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    while (true) {
        if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
        const auto a_dot = a.find('.');
        const auto b_dot = b.find('.');
        std::string_view x = a.substr(0, a_dot);
        std::string_view y = b.substr(0, b_dot);
        const bool x_num = is_numeric(x);
        const bool y_num = is_numeric(y);
        std::strong_ordering c = std::strong_ordering::equal;
        if (x_num && y_num) {
            c = compare_numeric(x, y);
            if (c == 0) c = x.size() <=> y.size();
        } else if (x_num != y_num) {
            c = x_num ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            c = x.compare(y) <=> 0;
        }
        if (c != 0) return c;
        a = a_dot == std::string_view::npos ? std::string_view() : a.substr(a_dot + 1);
        b = b_dot == std::string_view::npos ? std::string_view() : b.substr(b_dot + 1);
    }
}

}  // namespace

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release without a pre-release part ranks above all of its pre-releases.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
    return compare_identifiers(a.build, b.build);
}

Result<SemVer> parse_semver(std::string_view text) {
    if (text.empty()) return fail("empty string, expected a semver version");
    Reader in(text);
    SemVer version;

    auto major = in.number("major version number");
    if (!major) return Error{major.error()};
    version.major = major.value();
    if (in.at_end()) return fail("unexpected end of input while parsing major version number");
    if (in.peek() != '.') return fail("unexpected character " + quoted(in.peek()) + " after major version number");
    in.advance();

    auto minor = in.number("minor version number");
    if (!minor) return Error{minor.error()};
    version.minor = minor.value();
    if (in.at_end()) return fail("unexpected end of input while parsing minor version number");
    if (in.peek() != '.') return fail("unexpected character " + quoted(in.peek()) + " after minor version number");
    in.advance();

    auto patch = in.number("patch version number");
    if (!patch) return Error{patch.error()};
    version.patch = patch.value();

    if (!in.at_end() && in.peek() == '-') {
        in.advance();
        auto pre = in.identifiers("pre-release identifier", '+', true);
        if (!pre) return Error{pre.error()};
        version.pre = std::move(pre).value();
    }
    if (!in.at_end() && in.peek() == '+') {
        in.advance();
        auto build = in.identifiers("build metadata", '\0', false);
        if (!build) return Error{build.error()};
        version.build = std::move(build).value();
    }
    if (!in.at_end()) {
        const char* after = version.build.empty() ? (version.pre.empty() ? "patch version number" : "pre-release identifier")
                                                  : "build metadata";
        return fail("unexpected character " + quoted(in.peek()) + " after " + after);
    }
    return version;
}

std::string to_string(const SemVer& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (!version.pre.empty()) text += "-" + version.pre;
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

bool is_update(const SemVer& release, const SemVer& current, bool allow_downgrades) {
    return allow_downgrades ? release != current : release > current;
}

}  // namespace mq::updater
