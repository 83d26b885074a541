// The content security policy of our pages in a real web view: the pages' own scripts, styles
// and theme script run; eval, injected inline script and any address outside our scheme do not.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "context/app_context.hpp"
#include "desktop_bridge/probe_loop.hpp"
#include "desktop_bridge/real_platform.hpp"
#include "framework/app.hpp"
#include "prompt_window/prompt_window.hpp"

namespace mq {
namespace {

// Once the page's own script has run, tries what the policy forbids, and reports.
constexpr const char* kProbe = R"JS(
(() => {
  const ipc = window.__MQ_IPC__;
  if (!ipc || window.__probeStarted || document.readyState !== "complete" || !(READY)) return;
  window.__probeStarted = true;
  const violations = [];
  document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective + " " + e.blockedURI));
  const refused = (f) => { try { f(); return false; } catch (error) { return error instanceof EvalError; } };
  const image = (src) => new Promise((done) => {
    const img = new Image();
    img.onload = () => done("loaded");
    img.onerror = () => done("refused");
    img.src = src;
  });
  const script = document.createElement("script");
  script.textContent = "window.__injectedRan = true;";
  document.head.append(script);
  Promise.all([
    image("http://127.0.0.1:9/pixel.png"),
    image("data:image/gif;base64,R0lGODlhAQABAAAAACwAAAAAAQABAAACAUwAOw=="),
    fetch("http://127.0.0.1:9/key").then(() => "fetched", () => "refused"),
  ]).then(([remoteImage, dataImage, remoteFetch]) => {
    // Violation events are queued as tasks and may come after the loads settle: report once the
    // probe's three have arrived, or after 20 s with whatever did.
    const ours = () => violations.filter((v) => v.includes("127.0.0.1") || v.startsWith("script-src-elem")).sort();
    const started = Date.now();
    const report = () => ours().length < 3 && Date.now() - started < 20000 ? setTimeout(report, 20) : ipc.invoke("test_report", {
      theme: document.documentElement.classList.contains("light") || document.documentElement.classList.contains("dark"),
      styled: getComputedStyle(document.body).fontFamily !== "" && document.styleSheets.length > 0,
      eval: refused(() => eval("1")),
      functionConstructor: refused(() => new Function("return 1")),
      injectedRan: window.__injectedRan === true,
      remoteImage, dataImage, remoteFetch,
      // The probe's own; the pages' libraries meet the policy too (the form validator tries
      // Function once) and do without.
      violations: ours(),
    });
    report();
  });
})();
)JS";

struct PageReport {
    int code = 1;
    Json report;
    std::set<std::string> commands;  // what the page's own script called
};

// `ready`: a condition in the page for its own script having run. The run ends once the page has
// reported and, when one is named, has made `first_call` of its own.
PageReport probe_page(const WindowConfig& base, const std::string& ready, const std::string& first_call) {
    std::string probe = kProbe;
    probe.replace(probe.find("READY"), 5, ready);
    testing::RealPlatform real("mq-page-policy");
    auto& loop = real.loop;
    PageReport result;
    App::Hooks hooks;
    hooks.command = [&](CommandInvocation invocation) {
        if (invocation.name() == "test_report") {
            result.report = invocation.args();
        } else {
            result.commands.insert(invocation.name());
        }
        if (!result.report.is_null() && (first_call.empty() || result.commands.contains(first_call))) loop->quit(0);
        // Everything the page itself asks for is answered, so that it renders.
        invocation.reject("not in this test");
        return true;
    };
    auto app = real.make_app(std::move(hooks));
    if (!app) return result;
    WindowConfig config = base;
    config.visible = false;
    auto window = app->create_window(config);
    if (!window) return result;
    result.code = testing::run_probing(*loop, {{window.value().get(), probe}}, std::chrono::seconds(30));
    return result;
}

TEST(PagePolicy, BothPagesRunTheirOwnCodeAndNothingElse) {
    const Json expected = Json::parse(R"({
      "theme": true, "styled": true, "eval": true, "functionConstructor": true, "injectedRan": false,
      "remoteImage": "refused", "dataImage": "loaded", "remoteFetch": "refused",
      "violations": ["connect-src http://127.0.0.1:9/key", "img-src http://127.0.0.1:9/pixel.png", "script-src-elem inline"]
    })");
    // The configuration page renders at once; the prompt page stays empty until it is opened, but
    // asks the native side for its open request as it starts.
    struct Page {
        WindowConfig config;
        std::string ready;
        std::string first_call;
    };
    const Page pages[] = {
        {context::build_app_context().config.windows.at(0), "document.getElementById('root').childElementCount > 0", ""},
        {prompt_window_config("prompt.html"), "true", "take_pending_prompt"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.config.url);
        const PageReport seen = probe_page(page.config, page.ready, page.first_call);
        ASSERT_EQ(seen.code, 0) << "the page never reported";
        EXPECT_EQ(seen.report, expected);
        if (!page.first_call.empty()) {
            EXPECT_TRUE(seen.commands.contains(page.first_call));
        }
    }
}

}  // namespace
}  // namespace mq
