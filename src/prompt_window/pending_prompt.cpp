#include "prompt_window/pending_prompt.hpp"

#include <mutex>

namespace mq {

namespace {

struct PendingSlot {
    std::mutex mutex;
    std::optional<PendingPrompt> request;
};

// PENDING_PROMPT, created on first use.
PendingSlot& pending_slot() {
    static PendingSlot slot;
    return slot;
}

}  // namespace

OrderedJson to_json(const PendingPrompt& pending) {
    OrderedJson json = OrderedJson::object();
    json["prompt_id"] = pending.prompt_id;
    json["source"] = pending.source;
    json["content"] = pending.content;
    if (!pending.notice.empty()) json["notice"] = pending.notice;
    if (!pending.error.empty()) json["error"] = pending.error;
    return json;
}

void set_pending_prompt(PendingPrompt pending) {
    auto& slot = pending_slot();
    std::lock_guard lock(slot.mutex);
    slot.request = std::move(pending);
}

std::optional<PendingPrompt> take_pending_prompt() {
    auto& slot = pending_slot();
    std::lock_guard lock(slot.mutex);
    return std::exchange(slot.request, std::nullopt);
}

}  // namespace mq
