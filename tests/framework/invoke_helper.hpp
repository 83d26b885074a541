#pragma once
// Calls a service's command as the bridge does and waits (bounded) for its one answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "framework/service.hpp"

namespace mq::test {

struct Answer {
    bool ok = false;
    Json value;  // the resolved value, or the error text as a JSON string
};

inline AppHandle bare_app() {
    return std::make_shared<App>(context::AppContext{}, Platform{}, std::vector<std::unique_ptr<Service>>{},
                                 App::Hooks{});
}

inline Answer invoke(Service& service, const AppHandle& app, const std::string& command, Json args,
                     const std::string& window = "main") {
    struct Shared {
        std::promise<Answer> promise;
        std::atomic<int> count{0};
    };
    auto shared = std::make_shared<Shared>();
    ReplySink sink = [shared](bool ok, std::string json) {
        if (shared->count++ == 0) shared->promise.set_value(Answer{ok, Json::parse(json)});
    };
    CommandInvocation invocation("plugin:" + std::string(service.id()) + "|" + command,
                                 CommandInvocation::Payload{std::move(args), false}, window, app, std::move(sink),
                                 nullptr);
    auto future = shared->promise.get_future();
    service.handle(command, invocation);
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << command << " was never answered";
        return Answer{};
    }
    return future.get();
}

}  // namespace mq::test
