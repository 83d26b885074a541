#pragma once
// RFC 3339 date-times ("2025-01-31T12:30:00Z", "2025-01-31T12:30:00.5+02:00").
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mq::updater {

struct DateTime {
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    int offset_minutes = 0;  // east of UTC
};

Result<DateTime> parse_rfc3339(std::string_view text);
// The canonical form: "T", fraction without trailing zeros, "Z" for a zero offset.
std::string format_rfc3339(const DateTime& time);

}  // namespace mq::updater
