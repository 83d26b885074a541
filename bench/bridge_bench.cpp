// Native → page traffic in a real web view: one big command answer, and a burst of small events,
// each timed on the page's clock from its request to the last byte handled. Writes one JSON file.
//   mq_bench_bridge <out.json> [runs]   (needs an X11 display)
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "context/app_context.hpp"
#include "framework/app.hpp"
#include "platform/linux/gtk_desktop.hpp"
#include "platform/linux/gtk_main_loop.hpp"
#include "platform/linux/webkit_windows.hpp"
#include "prompt_window/prompt_window.hpp"

namespace {

constexpr std::size_t kBigReplyBytes = 16u * 1024 * 1024;
constexpr int kSmallEvents = 20000;

// Runs in the prompt page once it has loaded: `runs` rounds of each figure, then one report.
constexpr const char* kProbe = R"JS(
(() => {
  const ipc = window.__MQ_IPC__;
  if (!ipc || window.__benchStarted || document.readyState === "loading") return;
  window.__benchStarted = true;
  const figures = { big_reply_ms: [], small_events_ms: [] };
  const burst = () => new Promise((done) => {
    let seen = 0;
    const start = performance.now();
    const id = ipc.addListener("bench-tick", () => {
      if (++seen === EVENTS) { ipc.removeListener(id); done(performance.now() - start); }
    });
    ipc.invoke("bench_burst", {});
  });
  (async () => {
    for (let i = 0; i < RUNS; i++) {
      const start = performance.now();
      const text = await ipc.invoke("bench_big", {});
      if (text.length !== BIG) throw new Error("short answer");
      figures.big_reply_ms.push(performance.now() - start);
      figures.small_events_ms.push(await burst());
    }
    await ipc.invoke("bench_report", figures);
  })();
})();
)JS";

std::string probe(int runs) {
    std::string script = kProbe;
    auto put = [&](const std::string& name, const std::string& value) {
        for (auto at = script.find(name); at != std::string::npos; at = script.find(name)) script.replace(at, name.size(), value);
    };
    put("RUNS", std::to_string(runs));
    put("EVENTS", std::to_string(kSmallEvents));
    put("BIG", std::to_string(kBigReplyBytes));
    return script;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mq_bench_bridge <out.json> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    using namespace mq;
    auto loop = std::make_shared<linux_backend::GtkMainLoop>();
    Platform platform;
    platform.loop = loop;
    platform.desktop = std::make_shared<linux_backend::GtkDesktop>();
    const auto data = std::filesystem::temp_directory_path() / ("mq-bench-bridge-" + std::to_string(::getpid()));
    platform.windows = std::make_shared<linux_backend::WebKitWindowSystem>(loop, data);

    const std::string big(kBigReplyBytes, 'x');
    Json report;
    std::weak_ptr<App> weak;
    App::Hooks hooks;
    hooks.command = [&](CommandInvocation invocation) {
        if (invocation.name() == "bench_big") {
            invocation.resolve(Json(big));
        } else if (invocation.name() == "bench_burst") {
            invocation.resolve_null();
            auto app = weak.lock();
            for (int i = 0; i < kSmallEvents; ++i) app->emit_to("prompt", "bench-tick", OrderedJson{{"n", i}});
        } else if (invocation.name() == "bench_report") {
            report = invocation.args();
            invocation.resolve_null();
            loop->quit(0);
        } else {
            invocation.reject("not part of the bench");
        }
        return true;
    };
    auto app = std::make_shared<App>(context::build_app_context(), platform, std::vector<std::unique_ptr<Service>>{},
                                     std::move(hooks));
    weak = app;
    if (!app->init_services()) return 1;
    auto window = app->create_window(prompt_window_config("prompt.html"));
    if (!window) return 1;

    const std::string script = probe(runs);
    struct Probe {
        PageWindow* window;
        const std::string* script;
    } state{window.value().get(), &script};
    guint ticker = g_timeout_add(100, [](gpointer data) -> gboolean {
        auto* probe = static_cast<Probe*>(data);
        probe->window->evaluate_script(*probe->script);
        return G_SOURCE_CONTINUE;
    }, &state);
    guint deadline = g_timeout_add_seconds(600, [](gpointer data) -> gboolean {
        static_cast<MainLoop*>(data)->quit(1);
        return G_SOURCE_REMOVE;
    }, loop.get());
    const int code = loop->run();
    g_source_remove(ticker);
    if (code == 0) g_source_remove(deadline);
    std::filesystem::remove_all(data);
    if (code != 0) {
        std::fprintf(stderr, "mq_bench_bridge: the page never reported\n");
        return 1;
    }
    report["big_reply_bytes"] = kBigReplyBytes;
    report["small_events"] = kSmallEvents;
    std::ofstream(argv[1]) << report.dump(2) << "\n";
    return 0;
}
