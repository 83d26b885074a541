#pragma once
// Reading a command's arguments. Every failure is answered with the texts pages rely on:
// "invalid args `key` for command `name`: <reason>".
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/command_invocation.hpp"
#include "framework/json.hpp"
#include "framework/json_readers.hpp"

namespace mq {

class CommandArgs {
public:
    explicit CommandArgs(const CommandInvocation& invocation) : invocation_(invocation) {}

    Result<std::string> string(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<PageChannel> channel(std::string_view key) const;

    // A required record, read by `reader`; its reason is wrapped like any argument error.
    template <class T>
    Result<T> record(std::string_view key, RecordReader<T> reader) const {
        auto value = required(key);
        if (!value.ok()) return Error{value.error()};
        auto parsed = reader(*value.value());
        if (!parsed.ok()) return Error{wrap(key, parsed.error())};
        return parsed;
    }

    // An optional record: a missing key or null gives no value.
    template <class T>
    Result<std::optional<T>> optional_record(std::string_view key, RecordReader<T> reader) const {
        if (invocation_.is_bytes_payload()) return Error{wrap(key, bytes_reason(key))};
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) return std::optional<T>{};
        auto parsed = reader(*value);
        if (!parsed.ok()) return Error{wrap(key, parsed.error())};
        return std::optional<T>{std::move(parsed).value()};
    }

private:
    const Json* find(std::string_view key) const;
    Result<const Json*> required(std::string_view key) const;
    std::string wrap(std::string_view key, std::string_view reason) const;
    std::string bytes_reason(std::string_view key) const;

    const CommandInvocation& invocation_;
};

}  // namespace mq
