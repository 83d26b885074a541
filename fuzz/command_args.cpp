// A page's command arguments: bounded JSON, then every reader a service uses on each member. A
// reader answers a value or an error text; the answer goes back as JSON whatever the bytes were.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/bounded_json.hpp"
#include "framework/command_args.hpp"
#include "framework/command_invocation.hpp"
#include "fuzz_check.hpp"

namespace {

mq::Result<std::string> describe(const mq::Json& value) { return mq::describe_json_value(value); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto args = mq::parse_bounded_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!args) return 0;
    const bool is_object = args.value().is_object();
    auto answers = std::make_shared<int>(0);
    auto channels = std::make_shared<const mq::ChannelSink>([](std::uint32_t, std::string) {});
    mq::CommandInvocation invocation(
        "plugin:fuzz|read", {args.value(), false}, "main", nullptr,
        [answers](bool, std::string json) {
            ++*answers;
            MQ_FUZZ_CHECK(mq::parse_bounded_json(json).ok());
        },
        channels);
    mq::CommandArgs reader(invocation);
    if (is_object) {
        for (const auto& [key, value] : args.value().items()) {
            (void)reader.string(key);
            (void)reader.boolean(key);
            if (auto channel = reader.channel(key)) channel.value().send(mq::OrderedJson(key));
            auto described = reader.record<std::string>(key, describe);
            MQ_FUZZ_CHECK(described.ok());
            (void)reader.optional_record<std::string>(key, describe);
        }
    }
    (void)reader.string("missing");
    invocation.resolve(args.value());
    invocation.reject("a second answer is dropped");
    MQ_FUZZ_CHECK(*answers == 1);
    return 0;
}
