#pragma once
// Messages between a page's bridge and the native side.
//   page → native: one JSON text per call, {"id":N,"cmd":"...","args":{...}} or
//                  {"id":N,"cmd":"...","bytes":[...]}, read within the outside-JSON bounds.
//   native → page: a JSON array of messages, each ["reply",id,ok,value], ["channel",id,message]
//                  or ["event",name,payload]; the page's bridge parses it as data.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/command_invocation.hpp"
#include "base/result.hpp"

namespace mq {

struct PageMessage {
    std::uint64_t id = 0;
    std::string cmd;
    CommandInvocation::Payload payload;
};

// The call a page message makes, or why it cannot be read.
Result<PageMessage> read_page_message(std::string_view text);

// The call id at the start of a message that cannot be read as a whole (the bridge writes
// `{"id":N,` first), so that the call can still be answered.
std::optional<std::uint64_t> leading_call_id(std::string_view text);

// Native → page messages; the JSON texts are written in as they are.
std::string reply_message(std::uint64_t id, bool ok, std::string_view value_json);
std::string channel_message(std::uint32_t channel_id, std::string_view message_json);
std::string event_message(std::string_view event, std::string_view payload_json);

}  // namespace mq
