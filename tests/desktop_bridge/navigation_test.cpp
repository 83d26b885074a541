// Navigations in a real web view: which of them reach the opener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_bridge/probe_loop.hpp"
#include "framework/bridge_script.hpp"
#include "framework/navigation.hpp"
#include "platform/linux/gtk_main_loop.hpp"
#include "platform/linux/webkit_windows.hpp"
#include "scratch_folder.hpp"

namespace mq {
namespace {

// Links in the page and in a sub-frame (filled by the test: the view loads no other document
// into a frame), a frame of an outside address, and a link that a script
// clicks once the page has loaded (no user behind it). The links open new windows, so that one
// navigation cannot cancel another that is still being decided.
constexpr const char* kPage = R"(<!doctype html><html><body>
<a id="top" target="_blank" href="https://top.invalid/">top</a>
<a id="last" target="_blank" href="https://last.invalid/">last</a>
<a id="unasked" target="_blank" href="https://unasked.invalid/">unasked</a>
<iframe></iframe>
<iframe src="https://frame.invalid/"></iframe>
<script>addEventListener("load", () => document.getElementById("unasked").click());</script>
</body></html>)";

// Run by the view as the user's doing (the web view counts it as a user gesture).
constexpr const char* kActs = R"JS((() => {
  if (document.readyState !== "complete" || !window.frames[0] || window.__acted) return;
  window.__acted = true;
  const frame = window.frames[0].document;
  frame.body.innerHTML = "<a id='sub' target='_blank' href='https://sub.invalid/'>sub</a>";
  frame.getElementById("sub").click();
  window.open("https://open.invalid/");
  document.getElementById("top").click();
  location.href = "https://script.invalid/";
  document.getElementById("last").click();
})();)JS";

TEST(PageNavigation, OnlyTheTopFramesClickedLinksReachTheOpener) {
    auto loop = std::make_shared<linux_backend::GtkMainLoop>();
    test::ScratchFolder data("mq-navigation");
    linux_backend::WebKitWindowSystem windows(loop, data.path);
    auto host = std::make_shared<PageHost>();
    host->frame_script = std::string(subframe_link_guard_script());
    host->serve = [](std::string_view) -> std::optional<ServedAsset> {
        const std::string html = kPage;
        return ServedAsset{std::vector<std::uint8_t>(html.begin(), html.end()), "text/html"};
    };
    std::vector<std::string> opened;
    // The framework's rule decides on what the view reports; the test plays the opener.
    host->allow_navigation = [&](const NavigationRequest& request) {
        const NavigationVerdict verdict = decide_navigation(request);
        if (verdict == NavigationVerdict::OpenExternally) {
            opened.emplace_back(request.uri);
            if (request.uri == "https://last.invalid/") loop->quit(0);
        }
        return verdict == NavigationVerdict::Load;
    };
    WindowConfig config;
    config.label = "navigation";
    config.url = "index.html";
    config.visible = false;
    auto window = windows.create_window(config, host);
    ASSERT_TRUE(window);

    const int code = testing::run_probing(*loop, {{window.value().get(), kActs}}, std::chrono::seconds(30));
    ASSERT_EQ(code, 0) << "the last link never reached the opener";
    EXPECT_EQ(opened, (std::vector<std::string>{"https://top.invalid/", "https://last.invalid/"}));
}

}  // namespace
}  // namespace mq
