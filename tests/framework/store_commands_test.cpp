// The store as the pages reach it: "plugin:store|..." commands with resource ids.
#include "framework/services/store.hpp"
#include "invoke_helper.hpp"
#include "store_fixture.hpp"

namespace mq {
namespace {

using test::invoke;

class StoreCommandsTest : public test::TempFolderTest {
protected:
    test::Answer call(const std::string& command, Json args, const std::string& window = "main") {
        return invoke(*service_, app_, command, std::move(args), window);
    }
    Json ok(const std::string& command, Json args, const std::string& window = "main") {
        auto answer = call(command, std::move(args), window);
        EXPECT_TRUE(answer.ok) << command << ": " << answer.value;
        return answer.value;
    }
    std::string error(const std::string& command, Json args) {
        auto answer = call(command, std::move(args));
        EXPECT_FALSE(answer.ok) << command << " answered " << answer.value;
        return answer.value.is_string() ? answer.value.get<std::string>() : "";
    }

    void SetUp() override {
        test::TempFolderTest::SetUp();
        service_ = std::make_unique<StoreService>(folder());
    }
    void TearDown() override {
        service_.reset();
        test::TempFolderTest::TearDown();
    }

    AppHandle app_ = test::bare_app();
    std::unique_ptr<StoreService> service_;
};

TEST_F(StoreCommandsTest, BothPagesAndTheNativeSideShareOneStore) {
    EXPECT_EQ(ok("get_store", {{"path", "settings.json"}}), Json());
    Json rid = ok("load", {{"path", "settings.json"}, {"options", {{"defaults", {{"SHOW_DIFF", true}}}}}});
    ASSERT_TRUE(rid.is_number_unsigned());
    Json again = ok("load", {{"path", "settings.json"}, {"options", {{"defaults", {{"OTHER", 1}}}}}}, "prompt");
    EXPECT_EQ(again, rid);
    EXPECT_EQ(ok("get_store", {{"path", "settings.json"}}), rid);

    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "SHOW_DIFF"}}), Json::array({true, true}));
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "OTHER"}}, "prompt"), Json::array({nullptr, false}));

    EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "BETA_CHANNEL_ENABLED"}, {"value", true}}, "prompt"), Json());
    auto native = service_->open("settings.json");
    ASSERT_TRUE(native.ok());
    EXPECT_EQ(native.value()->get("BETA_CHANNEL_ENABLED"), Json(true));
    ASSERT_TRUE(native.value()->set("fromNative", Json::array({1})).ok());
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "fromNative"}}), Json::array({Json::array({1}), true}));
}

TEST_F(StoreCommandsTest, EveryCommandAnswersAsDocumented) {
    Json rid = ok("load", {{"path", "s.json"}, {"options", {{"defaults", {{"d", 1}}}, {"autoSave", false}}}});
    struct Step {
        std::string command;
        Json args;  // rid is added
        Json expected;
    };
    const std::vector<Step> steps = {
        {"set", {{"key", "b"}, {"value", {{"y", 2}, {"x", 1}}}}, nullptr},
        {"set", {{"key", "a"}, {"value", nullptr}}, nullptr},
        {"get", {{"key", "a"}}, Json::array({nullptr, true})},
        {"has", {{"key", "b"}}, true},
        {"has", {{"key", "zz"}}, false},
        {"keys", Json::object(), Json::array({"a", "b", "d"})},
        {"values", Json::object(), Json::array({nullptr, {{"x", 1}, {"y", 2}}, 1})},
        {"entries", Json::object(), Json::array({{"a", nullptr}, {"b", {{"x", 1}, {"y", 2}}}, {"d", 1}})},
        {"length", Json::object(), 3},
        {"delete", {{"key", "a"}}, true},
        {"delete", {{"key", "a"}}, false},
        {"reset", Json::object(), nullptr},
        {"entries", Json::object(), Json::array({{"d", 1}})},
        {"clear", Json::object(), nullptr},
        {"length", Json::object(), 0},
        {"set", {{"key", "saved"}, {"value", "yes"}}, nullptr},
        {"save", Json::object(), nullptr},
    };
    for (const auto& step : steps) {
        Json args = step.args;
        args["rid"] = rid;
        EXPECT_EQ(ok(step.command, args), step.expected) << step.command << " " << step.args;
    }
    EXPECT_EQ(Json::parse(test::read_text(file("s.json"))), (Json{{"saved", "yes"}}));

    test::write_text(file("s.json"), R"({"disk": true})");
    EXPECT_EQ(ok("reload", {{"rid", rid}}), Json());
    EXPECT_EQ(ok("keys", {{"rid", rid}}), Json::array({"d", "disk"}));
    EXPECT_EQ(ok("reload", {{"rid", rid}, {"ignoreDefaults", true}}), Json());
    EXPECT_EQ(ok("keys", {{"rid", rid}}), Json::array({"disk"}));
}

TEST_F(StoreCommandsTest, APageCanAskWhyTheFileWasNotUsedAndWhereItWent) {
    test::write_text(file("prompts.json"), "{\"prompts\": [");
    test::write_text(file("settings.json"), "{}");
    Json rid = ok("load", {{"path", "prompts.json"}, {"options", {{"defaults", {{"prompts", Json::array()}}}}}});
    Json fine = ok("load", {{"path", "settings.json"}});
    EXPECT_EQ(ok("load_problem", {{"rid", fine}}), Json());

    Json problem = ok("load_problem", {{"rid", rid}}, "prompt");
    ASSERT_TRUE(problem.is_object()) << problem;
    EXPECT_EQ(problem["message"].get<std::string>().rfind("Store file \"" + file("prompts.json").string() +
                                                          "\" is not valid JSON: ", 0),
              0u)
        << problem;
    ASSERT_TRUE(problem["keptAs"].is_string()) << problem;
    EXPECT_EQ(test::read_text(problem["keptAs"].get<std::string>()), "{\"prompts\": [");

    EXPECT_EQ(ok("save", {{"rid", rid}}), Json());
    EXPECT_EQ(ok("load_problem", {{"rid", rid}}), Json());
}

TEST_F(StoreCommandsTest, BadCallsAreRefusedWithATextSayingWhy) {
    Json rid = ok("load", {{"path", "s.json"}});
    const std::vector<std::pair<std::pair<std::string, Json>, std::string>> cases = {
        {{"load", {{"path", "../../.bashrc"}}}, "Invalid store name \"../../.bashrc\": "},
        {{"get_store", {{"path", "/etc/passwd"}}}, "Invalid store name \"/etc/passwd\": "},
        {{"load", {{"path", "x.json"}, {"options", {{"defaults", 3}}}}}, "invalid args `options` for command"},
        {{"load", {{"path", "x.json"}, {"options", {{"serializer", "x"}}}}}, "unknown field `serializer`"},
        {{"load", {{"path", "x.json"}, {"options", {{"autoSave", -1}}}}}, "autoSave: invalid type: integer `-1`"},
        {{"load", Json::object()}, "invalid args `path` for command `plugin:store|load`: command plugin:store|load "
                                   "missing required key path"},
        {{"get", {{"rid", 999}, {"key", "a"}}}, "No open store has the resource id 999"},
        {{"get", {{"rid", "1"}, {"key", "a"}}}, "invalid args `rid` for command `plugin:store|get`: invalid type: "
                                                "string \"1\", expected a resource id (u32)"},
        {{"get", {{"rid", rid}}}, "invalid args `key` for command"},
        {{"set", {{"rid", rid}, {"key", "a"}}}, "invalid args `value` for command"},
        {{"reload", {{"rid", rid}}}, "does not exist"},
        {{"reload", {{"rid", rid}, {"ignoreDefaults", "yes"}}}, "invalid args `ignoreDefaults`"},
        {{"reload", {{"rid", rid}, {"ignoreDefaults", nullptr}}}, "invalid args `ignoreDefaults`"},
        // Stores stay open for the application's life: there is no close, with or without a store.
        {{"close", Json::object()}, "Unknown command plugin:store|close"},
        {{"close", {{"rid", rid}}}, "Unknown command plugin:store|close"},
    };
    for (const auto& [call_, expected] : cases) {
        std::string text = error(call_.first, call_.second);
        EXPECT_NE(text.find(expected), std::string::npos) << call_.first << " " << call_.second << " -> " << text;
    }
    EXPECT_FALSE(std::filesystem::exists(file("x.json")));
}

}  // namespace
}  // namespace mq
