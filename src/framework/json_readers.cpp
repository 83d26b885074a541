#include "framework/json_readers.hpp"

namespace mq {

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "integer `" + value.dump() + "`";
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string: return "string " + value.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "bytes";
    }
}

std::string invalid_type_reason(const Json& found, std::string_view expected) {
    return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

Result<std::string> read_string(const Json& value) {
    if (!value.is_string()) return Error{invalid_type_reason(value, "a string")};
    return value.get<std::string>();
}

Result<bool> read_boolean(const Json& value) {
    if (!value.is_boolean()) return Error{invalid_type_reason(value, "a boolean")};
    return value.get<bool>();
}

Result<Json> read_any(const Json& value) { return value; }

Result<std::uint64_t> read_whole_number(const Json& value, std::uint64_t max, std::string_view expected) {
    // An unsigned value is read as such: above INT64_MAX it would turn negative as a signed one.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
    }
    return Error{invalid_type_reason(value, expected)};
}

}  // namespace mq
