#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "context/app_context.hpp"

namespace {

using mq::context::AppContext;
using mq::context::build_app_context;

std::string from_base64(const std::string& text) {
    std::string out(text.size(), '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &size,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return "<not base64>";
    out.resize(size);
    return out;
}

TEST(AppContext, IdentityAndPackage) {
    const AppContext context = build_app_context();
    EXPECT_EQ(context.config.product_name, "Marrowquill");
    EXPECT_EQ(context.config.version, "1.1.1");
    EXPECT_EQ(context.config.identifier, "com.tenbrooke.marrow-quill");
    EXPECT_EQ(context.package.name, "Marrowquill");
    EXPECT_EQ(context.package.version, "1.1.1");
    EXPECT_EQ(context.package.major, 1);
    EXPECT_EQ(context.package.minor, 1);
    EXPECT_EQ(context.package.patch, 1);
    EXPECT_EQ(context.package.authors, "you");
    EXPECT_EQ(context.package.package_name, "marrow-quill");
    EXPECT_FALSE(context.package.description.empty());
}

TEST(AppContext, TheMainWindowIsTheOnlyOne) {
    const AppContext context = build_app_context();
    ASSERT_EQ(context.config.windows.size(), 1u);
    const mq::WindowConfig& main = context.config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Marrowquill");
    EXPECT_EQ(main.width, 1200);
    EXPECT_EQ(main.height, 900);
    EXPECT_EQ(main.min_width, 700);
    EXPECT_EQ(main.min_height, 400);
    EXPECT_TRUE(main.center && main.visible && main.focus);
    EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
    EXPECT_TRUE(main.decorations && main.shadow && main.drag_drop_enabled);
    EXPECT_FALSE(main.always_on_top || main.skip_taskbar || main.transparent);
}

TEST(AppContext, UpdaterSettings) {
    const AppContext context = build_app_context();
    ASSERT_EQ(context.config.updater.endpoints.size(), 1u);
    const std::string& endpoint = context.config.updater.endpoints[0];
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    const std::size_t path = endpoint.find('/', 8);
    ASSERT_NE(path, std::string::npos);
    EXPECT_EQ(endpoint.substr(path), "/api/update?target={{target}}&arch={{arch}}&current_version={{current_version}}");

    // The signing tool's public-key file: a comment line, then "Ed" + 8-byte key id + 32-byte key.
    const std::string& pubkey = context.config.updater.pubkey;
    EXPECT_EQ(pubkey.size(), 152u);
    const std::string file = from_base64(pubkey);
    const std::size_t first_end = file.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key ")) << file;
    const std::string key_line = file.substr(first_end + 1);
    ASSERT_TRUE(key_line.ends_with('\n'));
    const std::string key = from_base64(key_line.substr(0, key_line.size() - 1));
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(AppContext, ConstantPartsAreSharedNotCopied) {
    const AppContext first = build_app_context();
    const AppContext second = build_app_context();
    EXPECT_EQ(first.assets, &mq::context::embedded_assets());
    EXPECT_EQ(first.capabilities, &mq::context::capability_table());
    EXPECT_EQ(first.assets, second.assets);
    EXPECT_EQ(first.capabilities, second.capabilities);

    ASSERT_EQ(first.default_window_icon.size(), 32u * 32u * 4u);
    EXPECT_EQ(first.default_window_icon.data(), second.default_window_icon.data());
    // The icon is drawn on an opaque tile with transparent rounded corners.
    auto alpha = [&](int x, int y) { return first.default_window_icon[(y * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
