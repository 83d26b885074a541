#include "framework/page_protocol.hpp"

#include <gtest/gtest.h>

namespace mq {
namespace {

TEST(PageProtocolTest, APageIsServedWithThePolicyOfThePageAnswered) {
    const auto& assets = context::embedded_assets();
    const std::string index_policy(assets.content_security_policy("/index.html").value());
    const std::string prompt_policy(assets.content_security_policy("/prompt.html").value());
    struct Case {
        std::string path;
        std::string mime_type;
        std::string policy;
    };
    const Case cases[] = {
        {"/index.html", "text/html", index_policy},
        {"prompt.html", "text/html", prompt_policy},
        {"/prompt", "text/html", prompt_policy},
        // A path that matches nothing is answered with the configuration page.
        {"/assets/gone-00000000.js", "text/html", index_policy},
        {"/marrowquill.svg", "image/svg+xml", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto served = serve_page_asset(assets, c.path);
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->mime_type, c.mime_type);
        EXPECT_EQ(served->content_security_policy, c.policy);
    }
}

}  // namespace
}  // namespace mq
