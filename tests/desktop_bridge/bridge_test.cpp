// The page bridge in a real web view: a script in the embedded configuration page calls commands
// through window.__MQ_IPC__ and reports what they answered. Every call settles, also one whose
// message no JSON reader would take as the page wrote it.
#include <gtest/gtest.h>
#include <glib.h>

#include "app/dispatch.hpp"
#include "desktop_bridge/probe_loop.hpp"
#include "desktop_bridge/real_platform.hpp"
#include "framework/app.hpp"
#include "framework/services/store.hpp"
#include "prompt_window/prompt_window.hpp"

namespace mq {
namespace {

using namespace std::chrono_literals;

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
    outcome(ipc.invoke("test_echo", { lone: "a\ud800b", pair: "\ud83d\ude00", lookalike: "\\ud800" })),
    outcome(ipc.invoke("test_echo", JSON.parse("[".repeat(100) + "]".repeat(100)))),
  ]).then((results) => ipc.invoke("test_report", { results, location: window.location.href }));
})();
)JS";

TEST(PageBridge, CommandsCalledFromARealPageGetTheirAnswers) {
    testing::RealPlatform real("mq-bridge");
    auto& loop = real.loop;

    Json report;
    App::Hooks hooks;
    hooks.command = [&](CommandInvocation invocation) {
        if (invocation.name() == "test_echo") {
            invocation.resolve(invocation.args());
            return true;
        }
        if (invocation.name() != "test_report") return dispatch_command(std::move(invocation));
        report = invocation.args();
        invocation.resolve_null();
        loop->quit(0);
        return true;
    };
    auto app = real.make_app(std::move(hooks));
    ASSERT_TRUE(app);
    auto window = app->create_window(real.hidden_main(*app));
    ASSERT_TRUE(window);

    const int code = testing::run_probing(*loop, {{window.value().get(), kProbe}}, 30s);
    ASSERT_EQ(code, 0) << "the page never reported";

    EXPECT_EQ(report["location"], "marrowquill://localhost/index.html");
    const Json expected = Json::parse(R"([
      {"ok": false, "value": "invalid args `useSelectedText` for command `register_prompt_shortcut_command`: invalid type: string \"true\", expected a boolean"},
      {"ok": false, "value": "Command Take_pending_prompt not found"},
      {"ok": true, "value": null},
      {"ok": false, "value": "invalid channel value `abc`, expected a string in the `__CHANNEL__:ID` format"},
      {"ok": false, "value": "Command plugin:window|show not allowed by ACL"},
      {"ok": false, "value": "invalid args `requestId` for command `cancel_llm`: command cancel_llm expected a value for key requestId but the IPC call used a bytes payload"},
      {"ok": true, "value": "1.1.1"},
      {"ok": true, "value": {"lone": "a\ufffdb", "pair": "\ud83d\ude00", "lookalike": "\\ud800"}},
      {"ok": false, "value": "Invalid command message: nests deeper than 64 levels"}
    ])");
    EXPECT_EQ(report["results"], expected);
}

TEST(PageBridge, AThemeChangeReachesTheOtherWindowAndASettingReachesTheNativeSide) {
    testing::RealPlatform real("mq-bridge-events");
    auto& loop = real.loop;

    bool prompt_listening = false;
    Json heard;
    App::Hooks hooks;
    hooks.command = [&](CommandInvocation invocation) {
        if (invocation.name() == "test_listening") {
            prompt_listening = true;
        } else if (invocation.name() == "test_heard") {
            heard = invocation.args();
            loop->quit(0);
        } else {
            return dispatch_command(std::move(invocation));
        }
        invocation.resolve_null();
        return true;
    };
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(std::make_unique<StoreService>(real.data / "stores"));
    auto app = real.make_app(std::move(hooks), std::move(services));
    ASSERT_TRUE(app);
    auto main = app->create_window(real.hidden_main(*app));
    auto prompt = app->create_window(prompt_window_config("prompt.html"));
    ASSERT_TRUE(main && prompt);

    const std::string listen = R"JS((() => {
      const ipc = window.__MQ_IPC__;
      if (!ipc || window.__listening || document.readyState === "loading") return;
      window.__listening = true;
      const id = ipc.addListener("theme-changed", (message) => ipc.invoke("test_heard", message));
      ipc.invoke("plugin:event|listen", { event: "theme-changed", handler: id }).then(() => ipc.invoke("test_listening", {}));
    })();)JS";
    // The configuration page acts once the prompt page listens.
    const std::string act = R"JS((() => {
      const ipc = window.__MQ_IPC__;
      if (!ipc || !window.__mqPromptListening || window.__acted || document.readyState === "loading") return;
      window.__acted = true;
      ipc.invoke("plugin:store|load", { path: "settings.json" })
        .then((rid) => ipc.invoke("plugin:store|set", { rid, key: "OPENAI_STREAMING_ENABLED", value: false }))
        .then(() => ipc.invoke("plugin:event|emit", { event: "theme-changed", payload: { theme: "dark" } }));
    })();)JS";
    guint relay = g_timeout_add(50, [](gpointer data) -> gboolean {
        auto* state = static_cast<std::pair<bool*, PageWindow*>*>(data);
        if (*state->first) state->second->evaluate_script("window.__mqPromptListening = true;");
        return G_SOURCE_CONTINUE;
    }, new std::pair<bool*, PageWindow*>(&prompt_listening, main.value().get()));
    int code = testing::run_probing(*loop, {{prompt.value().get(), listen}, {main.value().get(), act}}, 30s);
    g_source_remove(relay);
    ASSERT_EQ(code, 0) << "the prompt page never heard the theme change";

    EXPECT_EQ(heard["event"], "theme-changed");
    EXPECT_EQ(heard["payload"], Json::parse(R"({"theme":"dark"})"));
    auto settings = app->service_as<StoreService>("store")->find("settings.json");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->get("OPENAI_STREAMING_ENABLED"), std::optional<Json>(false));
}

}  // namespace
}  // namespace mq
