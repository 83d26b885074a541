// The system information service answers from the platform's desktop.
#include <gtest/gtest.h>

#include "framework/invoke_helper.hpp"
#include "framework/services/desktop_services.hpp"
#include "platform/fake/fake_platform.hpp"

namespace mq {
namespace {

TEST(OsService, DescribesTheMachineTheDesktopReports) {
    fake::FakePlatform fakes("/nonexistent/mq-os-test");
    auto app = std::make_shared<App>(context::AppContext{}, fakes.platform(), std::vector<std::unique_ptr<Service>>{},
                                     App::Hooks{});
    const SystemInfo machine = fakes.desktop->system_info();
    auto service = make_os_service();
    const struct {
        const char* command;
        Json answer;
    } cases[] = {
        {"platform", "linux"}, {"os_type", "linux"},          {"family", "unix"},
        {"exe_extension", ""}, {"arch", machine.arch},        {"version", machine.version},
    };
    for (const auto& c : cases) {
        auto answer = test::invoke(*service, app, c.command, Json::object());
        EXPECT_TRUE(answer.ok) << c.command;
        EXPECT_EQ(answer.value, c.answer) << c.command;
    }

    // A command the service does not have is not found; the capability check decides what is allowed.
    auto missing = test::invoke(*service, app, "hostname", Json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "Command plugin:os|hostname not found");

    // Without a desktop to ask.
    auto bare = test::bare_app();
    for (const char* command : {"arch", "version"}) EXPECT_EQ(test::invoke(*service, bare, command, {}).value, "unknown");
}

}  // namespace
}  // namespace mq
