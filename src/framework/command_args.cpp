#include "framework/command_args.hpp"

namespace mq {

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

Result<std::string> CommandArgs::string(std::string_view key) const { return record<std::string>(key, read_string); }

Result<bool> CommandArgs::boolean(std::string_view key) const { return record<bool>(key, read_boolean); }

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
