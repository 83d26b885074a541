#include "framework/command_invocation.hpp"

namespace mq {

CommandInvocation::CommandInvocation(std::string name, Payload payload, std::string window_label, AppHandle app,
                                     ReplySink reply, std::shared_ptr<const ChannelSink> channels)
    : name_(std::move(name)),
      payload_(std::move(payload)),
      window_label_(std::move(window_label)),
      app_(std::move(app)),
      reply_(std::make_shared<OneShot>()),
      channels_(std::move(channels)) {
    reply_->name = name_;
    reply_->sink = std::move(reply);
}

CommandInvocation::OneShot::~OneShot() {
    if (used.load() || !sink) return;
    sink(false, Json("Command " + name + " ended without an answer").dump(-1, ' ', false, Json::error_handler_t::replace));
}

void CommandInvocation::answer(bool ok, std::string json) const {
    if (reply_->used.exchange(true)) return;
    if (reply_->sink) reply_->sink(ok, std::move(json));
}

}  // namespace mq
