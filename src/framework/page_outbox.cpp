#include "framework/page_outbox.hpp"

namespace mq {

void PageOutbox::push(std::string message) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = queued_.empty();
        queued_.push_back(std::move(message));
    }
    // One flush per batch: later pushes join the queue the posted flush will take.
    if (first) loop_->post([self = shared_from_this()] { self->flush(); });
}

void PageOutbox::flush() {
    std::vector<std::string> messages;
    {
        std::lock_guard lock(mutex_);
        messages.swap(queued_);
    }
    if (messages.empty()) return;
    std::size_t size = messages.size() + 1;
    for (const auto& message : messages) size += message.size();
    std::string batch;
    batch.reserve(size);
    batch.push_back('[');
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i > 0) batch.push_back(',');
        batch.append(messages[i]);
    }
    batch.push_back(']');
    deliver_(std::move(batch));
}

}  // namespace mq
