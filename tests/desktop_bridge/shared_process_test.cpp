// Both pages in one web process: each view's bridge still names its own window, whatever a page
// claims in its messages, and the program runs a single web process for the two.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "desktop_bridge/probe_loop.hpp"
#include "desktop_bridge/real_platform.hpp"
#include "framework/app.hpp"
#include "prompt_window/prompt_window.hpp"

namespace mq {
namespace {

// Each page says it is the other window.
std::string claim(const char* label) {
    return std::string(R"JS((() => {
  if (!window.__MQ_IPC__ || window.__claimed || document.readyState === "loading") return;
  window.__claimed = true;
  window.__MQ_IPC__.invoke("test_report", { label: ")JS") + label + R"JS(", window: ")JS" + label + R"JS(" });
})();)JS";
}

int web_processes_below(pid_t parent) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t ppid = 0;
        if (!(stat >> pid >> name >> state >> ppid)) continue;
        if (ppid == parent && name.starts_with("(WebKitWebProces")) ++count;
    }
    return count;
}

TEST(SharedWebProcess, EachViewNamesItsOwnWindowAndBothShareOneProcess) {
    testing::RealPlatform real("mq-shared-process");
    auto& loop = real.loop;

    std::map<std::string, std::string> claimed_by;  // window label from the view -> what the page said
    App::Hooks hooks;
    hooks.command = testing::page_reports([&](const CommandInvocation& invocation) {
        claimed_by[invocation.window_label()] = invocation.args().value("label", "");
        if (claimed_by.size() == 2) loop->quit(0);
    });
    auto [app, main] = real.make_app_with_main(std::move(hooks));
    ASSERT_TRUE(main);
    auto prompt = app->create_window(prompt_window_config("prompt.html"));
    ASSERT_TRUE(prompt);

    const int code = testing::run_probing(
        *loop, {{main.get(), claim("prompt")}, {prompt.value().get(), claim("main")}}, std::chrono::seconds(30));
    ASSERT_EQ(code, 0) << "both pages did not report";
    EXPECT_EQ(claimed_by, (std::map<std::string, std::string>{{"main", "prompt"}, {"prompt", "main"}}));
    EXPECT_EQ(web_processes_below(::getpid()), 1);
}

}  // namespace
}  // namespace mq
