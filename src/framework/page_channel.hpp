#pragma once
// A one-way message channel to one page. The page creates it and passes it as a command argument
// in the text form "__CHANNEL__:<id>".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"

namespace mq {

using ChannelSink = std::function<void(std::uint32_t channel_id, std::string json)>;

class PageChannel {
public:
    static constexpr std::string_view kPrefix = "__CHANNEL__:";

    PageChannel(std::uint32_t id, std::shared_ptr<const ChannelSink> sink) : id_(id), sink_(std::move(sink)) {}

    std::uint32_t id() const { return id_; }
    void send(const OrderedJson& message) const {
        (*sink_)(id_, message.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
    }

    // The channel id named by "__CHANNEL__:<decimal id>", or nothing.
    static std::optional<std::uint32_t> parse_id(std::string_view text);

private:
    std::uint32_t id_;
    std::shared_ptr<const ChannelSink> sink_;
};

}  // namespace mq
