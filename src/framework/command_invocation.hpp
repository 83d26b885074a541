#pragma once
// One command call from a page: its name, its arguments, the calling window and a one-shot
// reply. Whoever holds the invocation answers it exactly once; when the last copy goes without
// an answer (a task that threw, a service that dropped it), the page is answered an error so
// that its call never waits for ever.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"
#include "framework/page_channel.hpp"

namespace mq {

class App;
using AppHandle = std::shared_ptr<App>;

// Receives the answer: ok, and the JSON text of the value (ok) or of the error string.
using ReplySink = std::function<void(bool ok, std::string json)>;

class CommandInvocation {
public:
    struct Payload {
        Json args = Json::object();
        bool bytes = false;  // the page sent raw bytes instead of JSON arguments
    };

    CommandInvocation(std::string name, Payload payload, std::string window_label, AppHandle app,
                      ReplySink reply, std::shared_ptr<const ChannelSink> channels);

    const std::string& name() const { return name_; }
    const Json& args() const { return payload_.args; }
    bool is_bytes_payload() const { return payload_.bytes; }
    // The label of the window whose page made the call, as the web view reported it.
    const std::string& window_label() const { return window_label_; }
    const AppHandle& app() const { return app_; }

    // Text that is not UTF-8 reaches the page with replacement characters rather than failing.
    void resolve(const OrderedJson& value) const { answer(true, value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)); }
    void resolve(const Json& value) const { answer(true, value.dump(-1, ' ', false, Json::error_handler_t::replace)); }
    void resolve_null() const { answer(true, "null"); }
    void reject(std::string_view error) const {
        answer(false, Json(std::string(error)).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    bool answered() const { return reply_->used.load(); }

    PageChannel channel(std::uint32_t id) const { return PageChannel(id, channels_); }

private:
    struct OneShot {
        std::string name;
        ReplySink sink;
        std::atomic<bool> used{false};
        ~OneShot();
    };
    void answer(bool ok, std::string json) const;

    std::string name_;
    Payload payload_;
    std::string window_label_;
    AppHandle app_;
    std::shared_ptr<OneShot> reply_;
    std::shared_ptr<const ChannelSink> channels_;
};

}  // namespace mq
