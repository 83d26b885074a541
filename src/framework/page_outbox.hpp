#pragma once
// Native → page messages of one window (page_message.hpp). Messages queued before the event
// loop comes round go to the page as one batch, in the order they were queued, so a burst of
// small answers or stream pieces costs the page one call instead of one each.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/main_loop.hpp"

namespace mq {

class PageOutbox : public std::enable_shared_from_this<PageOutbox> {
public:
    // `deliver` runs on the event loop with a JSON array of the queued messages.
    using Deliver = std::function<void(std::string batch)>;
    PageOutbox(std::shared_ptr<MainLoop> loop, Deliver deliver) : loop_(std::move(loop)), deliver_(std::move(deliver)) {}

    // Any thread.
    void push(std::string message);

private:
    void flush();

    std::shared_ptr<MainLoop> loop_;
    Deliver deliver_;
    std::mutex mutex_;
    std::vector<std::string> queued_;
};

}  // namespace mq
