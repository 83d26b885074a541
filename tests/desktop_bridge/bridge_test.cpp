// The page bridge in a real web view: a script in the embedded configuration page calls commands
// through window.__MQ_IPC__ and reports what they answered.
#include <gtest/gtest.h>
#include <glib.h>

#include "app/dispatch.hpp"
#include "context/app_context.hpp"
#include "framework/app.hpp"
#include "platform/linux/gtk_desktop.hpp"
#include "platform/linux/gtk_main_loop.hpp"
#include "platform/linux/webkit_windows.hpp"

namespace mq {
namespace {

constexpr const char* kProbe = R"JS(
(() => {
  if (!window.__MQ_IPC__ || window.__probeStarted || document.readyState === "loading") return;
  window.__probeStarted = true;
  const ipc = window.__MQ_IPC__;
  const outcome = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, value: error }));
  Promise.all([
    outcome(ipc.invoke("register_prompt_shortcut_command", { promptId: "p", shortcut: "Alt+KeyK", useSelectedText: "true" })),
    outcome(ipc.invoke("Take_pending_prompt", {})),
    outcome(ipc.invoke("take_pending_prompt", { extra: 1 })),
    outcome(ipc.invoke("stream_llm", { apiKey: "k", model: "m", promptTemplate: "p", text: "t", onMessage: "abc" })),
    outcome(ipc.invoke("plugin:window|show", {})),
    outcome(ipc.invoke("cancel_llm", new Uint8Array([1, 2]))),
    outcome(ipc.invoke("plugin:app|version", {})),
  ]).then((results) => ipc.invoke("test_report", { results, location: window.location.href }));
})();
)JS";

TEST(PageBridge, CommandsCalledFromARealPageGetTheirAnswers) {
    auto loop = std::make_shared<linux_backend::GtkMainLoop>();
    auto desktop = std::make_shared<linux_backend::GtkDesktop>();
    Platform platform;
    platform.loop = loop;
    platform.desktop = desktop;
    auto data = std::filesystem::temp_directory_path() / ("mq-bridge-" + std::to_string(::getpid()));
    platform.windows = std::make_shared<linux_backend::WebKitWindowSystem>(loop, data);

    Json report;
    App::Hooks hooks;
    hooks.command = [&](CommandInvocation invocation) {
        if (invocation.name() != "test_report") return dispatch_command(std::move(invocation));
        report = invocation.args();
        invocation.resolve_null();
        loop->quit(0);
        return true;
    };
    auto app = std::make_shared<App>(context::build_app_context(), platform, std::vector<std::unique_ptr<Service>>{}, std::move(hooks));
    ASSERT_TRUE(app->init_services());
    auto config = app->context().config.windows.at(0);
    config.visible = false;
    auto window = app->create_window(config);
    ASSERT_TRUE(window);

    // The probe is sent until the page has loaded and run it; the whole wait is bounded.
    guint ticker = g_timeout_add(100, [](gpointer data) -> gboolean {
        static_cast<PageWindow*>(data)->evaluate_script(kProbe);
        return G_SOURCE_CONTINUE;
    }, window.value().get());
    guint deadline = g_timeout_add_seconds(30, [](gpointer data) -> gboolean {
        static_cast<MainLoop*>(data)->quit(1);
        return G_SOURCE_REMOVE;
    }, loop.get());
    int code = loop->run();
    g_source_remove(ticker);
    if (code == 0) g_source_remove(deadline);
    std::filesystem::remove_all(data);
    ASSERT_EQ(code, 0) << "the page never reported";

    EXPECT_EQ(report["location"], "marrowquill://localhost/index.html");
    const Json expected = Json::parse(R"([
      {"ok": false, "value": "invalid args `useSelectedText` for command `register_prompt_shortcut_command`: invalid type: string \"true\", expected a boolean"},
      {"ok": false, "value": "Command Take_pending_prompt not found"},
      {"ok": true, "value": null},
      {"ok": false, "value": "invalid channel value `abc`, expected a string in the `__CHANNEL__:ID` format"},
      {"ok": false, "value": "Command plugin:window|show not allowed by ACL"},
      {"ok": false, "value": "invalid args `requestId` for command `cancel_llm`: command cancel_llm expected a value for key requestId but the IPC call used a bytes payload"},
      {"ok": true, "value": "1.1.1"}
    ])");
    EXPECT_EQ(report["results"], expected);
}

}  // namespace
}  // namespace mq
