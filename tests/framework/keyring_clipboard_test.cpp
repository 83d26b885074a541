// The keyring and clipboard-manager services over scripted platform doubles.
#include <string>
#include <vector>

#include "framework/services/clipboard_manager.hpp"
#include "framework/services/keyring.hpp"
#include "invoke_helper.hpp"
#include "platform/fake/fake_clipboard.hpp"
#include "platform/fake/fake_credentials.hpp"

namespace mq {
namespace {

using test::invoke;

class KeyringServiceTest : public ::testing::Test {
protected:
    test::Answer call(const std::string& command, Json args) { return invoke(service_, app_, command, std::move(args)); }

    AppHandle app_ = test::bare_app();
    std::shared_ptr<fake::FakeCredentials> store_ = std::make_shared<fake::FakeCredentials>();
    KeyringService service_{store_};
};

TEST_F(KeyringServiceTest, PasswordAndSecretFormsReachTheStore) {
    const Json entry = {{"service", "openai"}, {"user", "marrow_quill"}};
    auto with = [&](const char* key, Json value) {
        Json args = entry;
        args[key] = std::move(value);
        return args;
    };
    struct Step {
        std::string command;
        Json args;
        bool ok;
        Json value;
    };
    const std::vector<Step> steps = {
        {"get_password", entry, true, nullptr},
        {"delete_password", entry, false, std::string(kNoCredentialEntry)},
        {"set_password", with("password", " sk-test \n"), true, nullptr},
        {"get_password", entry, true, " sk-test \n"},
        {"get_secret", entry, true, Json::array({32, 115, 107, 45, 116, 101, 115, 116, 32, 10})},
        {"set_secret", with("secret", Json::array({0, 255, 7})), true, nullptr},
        {"get_secret", entry, true, Json::array({0, 255, 7})},
        {"get_password", entry, false, "The stored secret is not valid UTF-8 text"},
        {"delete_secret", entry, true, nullptr},
        {"get_secret", entry, true, nullptr},
    };
    for (const auto& step : steps) {
        auto answer = call(step.command, step.args);
        EXPECT_EQ(answer.ok, step.ok) << step.command;
        EXPECT_EQ(answer.value, step.value) << step.command;
    }
    EXPECT_EQ(store_->calls().size(), steps.size());
    EXPECT_EQ(store_->calls().front(), (fake::FakeCredentials::Call{"get", "openai", "marrow_quill"}));
}

TEST_F(KeyringServiceTest, BadArgumentsAndStoreFailuresAreReported) {
    const std::vector<std::pair<std::pair<std::string, Json>, std::string>> cases = {
        {{"get_password", {{"user", "u"}}}, "invalid args `service` for command `plugin:keyring|get_password`"},
        {{"set_password", {{"service", "s"}, {"user", "u"}}}, "invalid args `password`"},
        {{"set_secret", {{"service", "s"}, {"user", "u"}, {"secret", Json::array({256})}}},
         "invalid args `secret` for command `plugin:keyring|set_secret`: invalid type: integer `256`, expected u8"},
        {{"set_secret", {{"service", "s"}, {"user", "u"}, {"secret", "abc"}}}, "expected a sequence of bytes"},
        {{"set_secret", {{"service", "s"}, {"user", "u"}, {"secret", Json::array({1, -1})}}},
         "invalid type: integer `-1`, expected u8"},
        // An unknown command is named as such, whatever arguments came with it.
        {{"list_passwords", Json::object()}, "Unknown command plugin:keyring|list_passwords"},
    };
    for (const auto& [request, expected] : cases) {
        auto answer = call(request.first, request.second);
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.value.get<std::string>().find(expected), std::string::npos) << answer.value;
    }
    EXPECT_TRUE(store_->calls().empty()) << "a refused call reached the store";

    store_->fail_with("No Secret Service is available");
    auto answer = call("get_password", {{"service", "s"}, {"user", "u"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "No Secret Service is available");
}

TEST(ClipboardManagerService, ReadsAndWritesTheClipboardText) {
    auto clipboard = std::make_shared<fake::FakeClipboard>();
    ClipboardManagerService service(clipboard);
    AppHandle app = test::bare_app();

    auto empty = invoke(service, app, "read_text", Json::object());
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.value, "The clipboard holds no text");

    auto written = invoke(service, app, "write_text", {{"text", "Grüße\n"}});
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.value, Json());
    auto read = invoke(service, app, "read_text", Json::object());
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.value, "Grüße\n");

    auto refused = invoke(service, app, "write_text", {{"text", 5}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value,
              "invalid args `text` for command `plugin:clipboard-manager|write_text`: invalid type: integer `5`, "
              "expected a string");
    EXPECT_EQ(clipboard->writes(), (std::vector<std::string>{"Grüße\n"}));
}

}  // namespace
}  // namespace mq
