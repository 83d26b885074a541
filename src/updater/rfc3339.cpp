#include "updater/rfc3339.hpp"

#include <cstdio>

namespace mq::updater {

namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Exactly `digits` decimal digits, within [low, high].
    Result<int> field(std::string_view name, int digits, int low, int high) {
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') {
                return fail("the '" + std::string(name) + "' component could not be parsed");
            }
            value = value * 10 + (text_[pos_++] - '0');
        }
        if (value < low || value > high) return fail("the '" + std::string(name) + "' component is out of range");
        return value;
    }

    bool literal(std::string_view options) {
        if (pos_ < text_.size() && options.find(text_[pos_]) != std::string_view::npos) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    bool peek_digit() const { return !at_end() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    char take() { return text_[pos_++]; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr std::string_view kBadLiteral = "a character literal was not valid";

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
    Reader in(text);
    DateTime t;
    auto year = in.field("year", 4, 0, 9999);
    if (!year) return Error{year.error()};
    t.year = year.value();
    if (!in.literal("-")) return fail(std::string(kBadLiteral));
    auto month = in.field("month", 2, 1, 12);
    if (!month) return Error{month.error()};
    t.month = month.value();
    if (!in.literal("-")) return fail(std::string(kBadLiteral));
    auto day = in.field("day", 2, 1, 31);
    if (!day) return Error{day.error()};
    t.day = day.value();
    if (t.day > days_in_month(t.year, t.month)) return fail("the 'day' component is out of range");
    if (!in.literal("Tt")) return fail(std::string(kBadLiteral));
    auto hour = in.field("hour", 2, 0, 23);
    if (!hour) return Error{hour.error()};
    t.hour = hour.value();
    if (!in.literal(":")) return fail(std::string(kBadLiteral));
    auto minute = in.field("minute", 2, 0, 59);
    if (!minute) return Error{minute.error()};
    t.minute = minute.value();
    if (!in.literal(":")) return fail(std::string(kBadLiteral));
    auto second = in.field("second", 2, 0, 59);
    if (!second) return Error{second.error()};
    t.second = second.value();

    if (in.literal(".")) {
        if (!in.peek_digit()) return fail("the 'subsecond' component could not be parsed");
        std::uint32_t scale = 100'000'000;
        while (in.peek_digit()) {
            const auto digit = static_cast<std::uint32_t>(in.take() - '0');
            t.nanosecond += digit * scale;  // digits past nanoseconds add nothing
            scale /= 10;
        }
    }

    if (in.literal("Zz")) {
        t.offset_minutes = 0;
    } else if (!in.at_end() && (in.peek() == '+' || in.peek() == '-')) {
        const int sign = in.take() == '-' ? -1 : 1;
        auto offset_hour = in.field("offset hour", 2, 0, 23);
        if (!offset_hour) return Error{offset_hour.error()};
        if (!in.literal(":")) return fail(std::string(kBadLiteral));
        auto offset_minute = in.field("offset minute", 2, 0, 59);
        if (!offset_minute) return Error{offset_minute.error()};
        t.offset_minutes = sign * (offset_hour.value() * 60 + offset_minute.value());
    } else {
        return fail("the 'offset hour' component could not be parsed");
    }
    if (!in.at_end()) return fail("unexpected trailing characters; the end of input was expected");
    return t;
}

std::string format_rfc3339(const DateTime& t) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string text = buffer;
    if (t.nanosecond != 0) {
        std::snprintf(buffer, sizeof buffer, "%09u", static_cast<unsigned>(t.nanosecond));
        std::string fraction = buffer;
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    if (t.offset_minutes == 0) {
        text += "Z";
    } else {
        const int total = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
        std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', total / 60, total % 60);
        text += buffer;
    }
    return text;
}

}  // namespace mq::updater
