#include "framework/navigation.hpp"

#include <gtest/gtest.h>

#include "framework/services/desktop_services.hpp"

namespace mq {
namespace {

TEST(NavigationTest, OnlyALinkTheUserClickedLeavesForTheBrowser) {
    using V = NavigationVerdict;
    struct Case {
        NavigationRequest request;
        V verdict;
    };
    const Case cases[] = {
        {{"marrowquill://localhost/index.html", false, false, false}, V::Load},
        {{"marrowquill://localhost/prompt.html", true, true, true}, V::Refuse},
        {{"https://example.org/", false, true, true}, V::OpenExternally},
        {{"https://example.org/", true, true, true}, V::OpenExternally},
        {{"mailto:someone@example.org", false, true, true}, V::OpenExternally},
        {{"tel:+100", false, true, true}, V::OpenExternally},
        // A click that no user made, a script's location change behind a gesture, window.open.
        {{"https://example.org/", false, true, false}, V::Refuse},
        {{"https://example.org/", false, false, true}, V::Refuse},
        {{"https://example.org/", true, false, true}, V::Refuse},
        {{"http://example.org/", false, false, false}, V::Refuse},
        // Outside the browser's schemes, and look-alikes of ours.
        {{"file:///etc/passwd", false, true, true}, V::Refuse},
        // A browser's scheme in a form the opener would not open.
        {{"https:example.org", false, true, true}, V::Refuse},
        {{"about:blank", false, false, false}, V::Refuse},
        {{"marrowquill:/index.html", false, false, false}, V::Refuse},
        {{"", false, true, true}, V::Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.request), c.verdict) << c.request.uri;
}

// The page script hands the same addresses to the opener as a navigation does: those of the
// browser's schemes, taken from the opener's scope.
TEST(NavigationTest, TheLinkScriptHandsOverTheBrowsersSchemes) {
    EXPECT_NE(opener_link_script().find(R"(const schemes = ["mailto:","tel:","http:","https:"];)"), std::string::npos);
}

}  // namespace
}  // namespace mq
