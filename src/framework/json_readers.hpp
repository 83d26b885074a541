#pragma once
// Readers of single JSON values, for command arguments and the records inside them. A failure
// answers a reason worded as a JSON reader reports it ("invalid type: string \"1\", expected u32");
// the caller names the key or the field it came from.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "framework/json.hpp"

namespace mq {

// "invalid type: <what was found>, expected <expected>".
std::string invalid_type_reason(const Json& found, std::string_view expected);
// How a JSON reader names a value it did not expect: null, boolean `true`, string "x", ...
std::string describe_json_value(const Json& value);

// A reader turns one JSON value into T or answers its own reason.
template <class T>
using RecordReader = Result<T> (*)(const Json&);

Result<std::string> read_string(const Json& value);
Result<bool> read_boolean(const Json& value);
// Any value, as it is.
Result<Json> read_any(const Json& value);
// A whole number from 0 to `max`: no fraction, no sign, no text. Else the reason names `expected`.
Result<std::uint64_t> read_whole_number(const Json& value, std::uint64_t max, std::string_view expected);

// An array whose every element `item` reads; the first element it refuses answers its reason.
template <class T>
Result<std::vector<T>> read_sequence(const Json& value, std::string_view expected, RecordReader<T> item) {
    if (!value.is_array()) return Error{invalid_type_reason(value, expected)};
    std::vector<T> items;
    items.reserve(value.size());
    for (const Json& element : value) {
        auto read = item(element);
        if (!read.ok()) return Error{read.error()};
        items.push_back(std::move(read).value());
    }
    return items;
}

}  // namespace mq
