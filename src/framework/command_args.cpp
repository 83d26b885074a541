#include "framework/command_args.hpp"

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

const Json* CommandArgs::find(std::string_view key) const {
    const Json& args = invocation_.args();
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

std::string CommandArgs::wrap(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + invocation_.name() + "`: " + std::string(reason);
}

std::string CommandArgs::bytes_reason(std::string_view key) const {
    return "command " + invocation_.name() + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

Result<const Json*> CommandArgs::required(std::string_view key) const {
    if (invocation_.is_bytes_payload()) return Error{wrap(key, bytes_reason(key))};
    const Json* value = find(key);
    if (value == nullptr) {
        return Error{wrap(key, "command " + invocation_.name() + " missing required key " + std::string(key))};
    }
    return value;
}

Result<std::string> CommandArgs::string(std::string_view key) const {
    auto value = required(key);
    if (!value.ok()) return Error{value.error()};
    if (!value.value()->is_string()) return Error{wrap(key, invalid_type_reason(*value.value(), "a string"))};
    return value.value()->get<std::string>();
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
    auto value = required(key);
    if (!value.ok()) return Error{value.error()};
    if (!value.value()->is_boolean()) return Error{wrap(key, invalid_type_reason(*value.value(), "a boolean"))};
    return value.value()->get<bool>();
}

Result<PageChannel> CommandArgs::channel(std::string_view key) const {
    auto text = string(key);
    if (!text.ok()) return Error{text.error()};
    auto id = PageChannel::parse_id(text.value());
    if (!id) {
        return Error{"invalid channel value `" + text.value() + "`, expected a string in the `" +
                     std::string(PageChannel::kPrefix) + "ID` format"};
    }
    return invocation_.channel(*id);
}

}  // namespace mq
