#include "framework/page_message.hpp"

#include <charconv>

#include "framework/bounded_json.hpp"

namespace mq {

Result<PageMessage> read_page_message(std::string_view text) {
    auto parsed = parse_bounded_json(text);
    if (!parsed) return fail(parsed.error());
    Json& json = parsed.value();
    if (!json.is_object()) return fail("is not an object");
    auto id = json.find("id");
    if (id == json.end() || !id->is_number_unsigned()) return fail("has no call id");
    auto cmd = json.find("cmd");
    if (cmd == json.end() || !cmd->is_string()) return fail("has no command name");
    PageMessage message{id->get<std::uint64_t>(), cmd->get<std::string>(), {}};
    if (auto bytes = json.find("bytes"); bytes != json.end()) {
        message.payload.bytes = true;
        message.payload.args = std::move(*bytes);
    } else if (auto args = json.find("args"); args != json.end()) {
        message.payload.args = std::move(*args);
    }
    return message;
}

std::optional<std::uint64_t> leading_call_id(std::string_view text) {
    constexpr std::string_view kStart = R"({"id":)";
    if (!text.starts_with(kStart)) return std::nullopt;
    const char* first = text.data() + kStart.size();
    const char* last = text.data() + text.size();
    std::uint64_t id = 0;
    auto [end, error] = std::from_chars(first, last, id);
    if (error != std::errc{} || end == first || end == last || (*end != ',' && *end != '}')) return std::nullopt;
    return id;
}

std::string reply_message(std::uint64_t id, bool ok, std::string_view value_json) {
    std::string message = "[\"reply\",";
    message.append(std::to_string(id)).append(ok ? ",true," : ",false,").append(value_json).append("]");
    return message;
}

std::string channel_message(std::uint32_t channel_id, std::string_view message_json) {
    std::string message = "[\"channel\",";
    message.append(std::to_string(channel_id)).append(",").append(message_json).append("]");
    return message;
}

std::string event_message(std::string_view event, std::string_view payload_json) {
    std::string message = "[\"event\",";
    message.append(Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace));
    message.append(",").append(payload_json).append("]");
    return message;
}

}  // namespace mq
