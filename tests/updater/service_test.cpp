// The updater service end to end against a loopback HTTPS update service.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>

#include "connect_proxy.hpp"
#include "framework/app.hpp"
#include "framework/invoke_helper.hpp"
#include "framework/services/desktop_services.hpp"
#include "platform/fake/fake_platform.hpp"
#include "signing_key.hpp"
#include "tls_server.hpp"
#include "updater/linux_install.hpp"
#include "updater/signature.hpp"
#include "updater/updater_service.hpp"
#include "updater/zip_extract.hpp"
#include "zip_builder.hpp"

namespace mq::updater {
namespace {

using testing::MockRequest;
using testing::MockResponse;
namespace fs = std::filesystem;

constexpr auto kReplyBound = std::chrono::seconds(20);
constexpr std::string_view kQuery = "?target={{target}}&arch={{arch}}&current_version={{current_version}}";

struct Reply {
    bool ok = false;
    Json value;
    std::string text;            // the answer as sent
    std::vector<std::string> messages;  // on the onEvent channel, in order, as sent
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UpdaterServiceTest : public ::testing::Test {
protected:
    UpdaterServiceTest()
        : server_([this](const MockRequest& request) { return route(request); }),
          folder_(std::move(PrivateFolder::create()).value()),
          target_(folder_.path() / "marrowquill") {
        std::ofstream(target_, std::ios::binary) << "old program";
    }

    // The service with one endpoint on the mock, or the given ones.
    std::unique_ptr<UpdaterService> make_service(std::vector<std::string> endpoints = {},
                                                 std::chrono::seconds stall_limit = kStallLimit,
                                                 std::chrono::milliseconds check_limit = kUpdateCheckLimit,
                                                 CheckClock check_clock = std::chrono::steady_clock::now) {
        if (endpoints.empty()) endpoints.push_back(server_.base_url() + "/api/update" + std::string(kQuery));
        UpdaterService::Options options;
        options.settings = context::UpdaterSettings{std::move(endpoints), key_.public_key_base64()};
        options.current_version = "1.1.1";
        options.ca_file = server_.ca_file();
        options.install_path = target_;
        options.dpkg_info = dpkg_info_;
        options.stall_limit = stall_limit;
        options.check_limit = check_limit;
        options.check_clock = std::move(check_clock);
        auto service = std::make_unique<UpdaterService>(std::move(options));
        auto started = service->init(nullptr);
        EXPECT_TRUE(started.ok()) << started.error();
        return service;
    }

    Reply call(UpdaterService& service, std::string_view command, Json args, const AppHandle& app = nullptr) {
        auto reply = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto messages = std::make_shared<std::vector<std::string>>();
        auto messages_mutex = std::make_shared<std::mutex>();
        auto channels = std::make_shared<const ChannelSink>([messages, messages_mutex](std::uint32_t id, std::string json) {
            EXPECT_EQ(id, 7u);
            std::lock_guard lock(*messages_mutex);
            messages->push_back(std::move(json));
        });
        CommandInvocation invocation("plugin:updater|" + std::string(command), {std::move(args), false}, "main", app,
                                     [reply](bool ok, std::string json) { reply->set_value({ok, std::move(json)}); },
                                     channels);
        service.handle(command, invocation);
        auto answer = reply->get_future();
        if (answer.wait_for(kReplyBound) != std::future_status::ready) {
            ADD_FAILURE() << command << " did not answer";
            return {};
        }
        auto [ok, json] = answer.get();
        std::lock_guard lock(*messages_mutex);
        return Reply{ok, Json::parse(json), json, *messages};
    }

    Reply check(UpdaterService& service, Json args = Json::object()) {
        if (!args.contains("headers")) args["headers"] = Json::array({Json::array({"x-channel", "beta"})});
        return call(service, "check", std::move(args));
    }

    // Makes `response` the answer the server gives from now on for `kept`.
    void answer_with(MockResponse& kept, MockResponse response) {
        std::lock_guard lock(mutex_);
        kept = std::move(response);
    }

    // Answers the manifest (or the status) that the test set, and the package.
    MockResponse route(const MockRequest& request) {
        std::lock_guard lock(mutex_);
        if (request.path() == "/api/update") return manifest_response_;
        if (request.path() == "/pkg") return package_response_;
        return MockResponse{404, "Not Found", {}, "no such thing"};
    }

    // A byte now and then: never silent for long, never done.
    void answer_manifest_by_trickle() {
        MockResponse trickling{200, "OK", {{"Content-Type", "application/json"}}, "{", 0, "100000"};
        trickling.trickle = true;
        answer_with(manifest_response_, trickling);
    }

    void answer_manifest(int status, std::string body) {
        std::lock_guard lock(mutex_);
        manifest_response_ = MockResponse{status, status == 204 ? "No Content" : "OK", {{"Content-Type", "application/json"}}, std::move(body)};
    }

    // A manifest offering `version` for linux-x86_64, signed with `signature`.
    void offer(std::string version, const std::string& signature, std::string extra = "") {
        answer_manifest(200, R"({"version":")" + version + R"(","notes":"Faster start.","pub_date":"2025-03-01T10:00:00Z",)" + extra +
                                 R"("platforms":{"linux-x86_64":{"url":")" + server_.base_url() +
                                 R"(/pkg","signature":")" + signature + R"("}}})");
    }

    void serve_package(std::string bytes, std::size_t chunk_size = 0) {
        std::lock_guard lock(mutex_);
        package_response_ = MockResponse{200, "OK", {{"Content-Type", "application/octet-stream"}}, std::move(bytes), chunk_size};
    }

    std::vector<MockRequest> requests_to(std::string_view path) const {
        std::vector<MockRequest> found;
        for (auto& request : server_.requests()) {
            if (request.path() == path) found.push_back(request);
        }
        return found;
    }

    testing::SigningKey key_;
    testing::TlsMockServer server_;
    PrivateFolder folder_;
    fs::path target_;
    fs::path dpkg_info_ = folder_.path() / "dpkg-info";
    std::mutex mutex_;
    MockResponse manifest_response_{204, "No Content"};
    MockResponse package_response_{404, "Not Found"};
};

TEST_F(UpdaterServiceTest, RefusesAnEndpointWithoutHttps) {
    UpdaterService::Options options;
    options.settings = context::UpdaterSettings{{"http://127.0.0.1:1/api/update"}, key_.public_key_base64()};
    options.current_version = "1.1.1";
    UpdaterService service(options);
    auto started = service.init(nullptr);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST_F(UpdaterServiceTest, NoContentMeansNoUpdate) {
    auto service = make_service();
    answer_manifest(204, "");
    Reply reply = check(*service);
    EXPECT_TRUE(reply.ok) << reply.value;
    EXPECT_TRUE(reply.value.is_null());

    auto asked = requests_to("/api/update");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].target, "/api/update?target=linux&arch=x86_64&current_version=1.1.1");
    EXPECT_EQ(asked[0].header("X-Channel"), "beta");
    EXPECT_EQ(asked[0].header("Accept"), "application/json");
    EXPECT_EQ(asked[0].header("User-Agent"), "marrowquill-updater/1.1.1");
}

TEST_F(UpdaterServiceTest, OffersANewerReleaseWithItsMetadata) {
    auto service = make_service();
    offer("v1.2.0", key_.sign("pkg"));
    Reply reply = check(*service);
    ASSERT_TRUE(reply.ok) << reply.value;
    ASSERT_TRUE(reply.value.is_object()) << reply.value;
    EXPECT_TRUE(reply.value["rid"].is_number_unsigned());
    EXPECT_EQ(reply.value["currentVersion"], "1.1.1");
    EXPECT_EQ(reply.value["version"], "1.2.0");
    EXPECT_EQ(reply.value["date"], "2025-03-01T10:00:00Z");
    EXPECT_EQ(reply.value["body"], "Faster start.");
    EXPECT_EQ(reply.value["rawJson"]["version"], "v1.2.0");
    EXPECT_EQ(reply.value["rawJson"]["platforms"]["linux-x86_64"]["url"], server_.base_url() + "/pkg");
    // Members in the order the page's records list them, and the manifest as it came.
    std::size_t at = 0;
    for (std::string_view key : {"\"rid\"", "\"currentVersion\"", "\"version\"", "\"date\"", "\"body\"", "\"rawJson\""}) {
        const std::size_t found_at = reply.text.find(key);
        ASSERT_NE(found_at, std::string::npos) << key;
        EXPECT_GE(found_at, at) << key;
        at = found_at;
    }
    EXPECT_NE(reply.text.find(R"("rawJson":{"version":"v1.2.0","notes":)"), std::string::npos) << reply.text;
    // A copy in a folder this user can write updates itself.
    EXPECT_FALSE(reply.value.contains("updatesFrom")) << reply.text;

    // Without a date and notes both are null.
    answer_manifest(200, R"({"version":"1.3.0","url":")" + server_.base_url() + R"(/pkg","signature":"s"})");
    reply = check(*service);
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_TRUE(reply.value["date"].is_null());
    EXPECT_TRUE(reply.value["body"].is_null());
}

TEST_F(UpdaterServiceTest, ComparesVersionsAndHonoursDowngrades) {
    auto service = make_service();
    const struct {
        const char* version;
        bool allow_downgrades;
        bool offered;
    } cases[] = {
        {"1.1.1", false, false}, {"1.0.9", false, false}, {"1.0.9", true, true}, {"1.1.1", true, false}, {"2.0.0-beta.1", false, true},
    };
    for (const auto& c : cases) {
        offer(c.version, key_.sign("pkg"));
        Reply reply = check(*service, {{"allowDowngrades", c.allow_downgrades}});
        ASSERT_TRUE(reply.ok) << reply.value;
        EXPECT_EQ(reply.value.is_object(), c.offered) << c.version << " " << c.allow_downgrades;
    }
}

// `depth` arrays, one inside the other.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(UpdaterServiceTest, ReportsManifestAndServiceFailures) {
    auto service = make_service();
    // A manifest with `extra` nested inside its object: depth + 1 levels in all.
    auto deep_manifest = [](std::size_t depth) {
        return R"({"version":"1.2.0","url":"https://x.test/p","signature":"s","extra":)" + nested(depth) + "}";
    };
    const struct {
        int status;
        std::string body;
        std::string error;
    } cases[] = {
        {404, "missing", "Could not fetch a valid release JSON from the remote"},
        {500, "broken", "Could not fetch a valid release JSON from the remote"},
        {200, "<html>", "the update service's answer is not valid JSON"},
        {200, R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://x.test/p","signature":"s"}}})",
         "the platform `linux-x86_64` was not found on the response `platforms` object"},
        {200, R"({"version":"1.2.0","url":"https://x.test/p"})", "the `signature` field was not set on the updater response"},
        {200, R"({"version":"1.2.0","pub_date":"March","url":"https://x.test/p","signature":"s"})",
         "invalid value for `pub_date`: the 'year' component could not be parsed"},
        {200, R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"http://127.0.0.1:1/p","signature":"s"}}})",
         "invalid entry `linux-x86_64` in `platforms`: invalid value for `url`: the update package address must use a "
         "secure protocol like `https`"},
        {200, deep_manifest(64), "the update service's answer is not valid JSON: nests deeper than 64 levels"},
        {200, deep_manifest(100000), "the update service's answer is not valid JSON: nests deeper than 64 levels"},
        {200, std::string(16 * 1024 * 1024 + 1, ' '), "the update service's answer is not valid JSON: is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        answer_manifest(c.status, c.body);
        Reply reply = check(*service);
        EXPECT_FALSE(reply.ok) << c.body.substr(0, 80);
        ASSERT_TRUE(reply.value.is_string()) << reply.value;
        EXPECT_EQ(reply.value.get<std::string>().substr(0, c.error.size()), c.error) << reply.value;
    }
    // At the depth bound the manifest is still read.
    answer_manifest(200, deep_manifest(63));
    Reply deepest = check(*service);
    EXPECT_TRUE(deepest.ok && deepest.value.is_object()) << deepest.text.substr(0, 200);

    // An older release without an entry for this platform is simply no update.
    answer_manifest(200, R"({"version":"1.0.0","platforms":{}})");
    Reply older = check(*service);
    EXPECT_TRUE(older.ok && older.value.is_null()) << older.value;
}

TEST_F(UpdaterServiceTest, TriesEndpointsInTurn) {
    const std::string good = server_.base_url() + "/api/update" + std::string(kQuery);
    const std::string missing = server_.base_url() + "/elsewhere";
    const std::string unreachable = "https://127.0.0.1:1/api/update";
    offer("1.2.0", key_.sign("pkg"));

    // A status outside 2xx is skipped; the next endpoint answers.
    Reply skipped = check(*make_service({missing, good}));
    EXPECT_TRUE(skipped.ok && skipped.value.is_object()) << skipped.value;

    // A transport failure is remembered when no endpoint gives a manifest.
    Reply failed = check(*make_service({unreachable, missing}));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value.get<std::string>().rfind("error sending request for url (https://127.0.0.1:1/api/update)", 0), 0u)
        << failed.value;

    // ... and forgotten once one does.
    Reply recovered = check(*make_service({unreachable, good}));
    EXPECT_TRUE(recovered.ok && recovered.value.is_object()) << recovered.value;
}

TEST_F(UpdaterServiceTest, RedirectsStayOnHttpsAndAnswerHeadsAreBounded) {
    auto service = make_service();
    const std::string endpoint = server_.base_url() + "/api/update?target=linux&arch=x86_64&current_version=1.1.1";
    const std::string pad = std::string(1000, 'p');
    const struct {
        const char* name;
        MockResponse response;
        std::string error;  // how the check's failure begins
    } cases[] = {
        // Refused before any connection is tried (libcurl's wording).
        {"a redirect to http", MockResponse{302, "Found", {{"Location", "http://127.0.0.1:1/api/update"}}},
         "error sending request for url (" + endpoint + "): Protocol \"http\" not supported"},
        {"a head past its bound",
         MockResponse{200, "OK", std::vector<std::pair<std::string, std::string>>(300, {"X-Pad", pad}), R"({"version":"1.2.0"})"},
         "error sending request for url (" + endpoint + "): the answer head is larger than 256 KiB"},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex_);
            manifest_response_ = c.response;
        }
        Reply reply = check(*service);
        EXPECT_FALSE(reply.ok) << c.name;
        ASSERT_TRUE(reply.value.is_string()) << reply.value;
        EXPECT_EQ(reply.value.get<std::string>().substr(0, c.error.size()), c.error) << c.name << ": " << reply.value;
    }
}

TEST_F(UpdaterServiceTest, ReadsArgumentsStrictly) {
    auto service = make_service();
    const struct {
        const char* command;
        Json args;
        std::string error;
    } cases[] = {
        {"check", {{"allowDowngrades", "yes"}},
         "invalid args `allowDowngrades` for command `plugin:updater|check`: invalid type: string \"yes\", expected a boolean"},
        {"check", {{"headers", Json::array({Json::array({"x-channel", "beta\r\nX-Evil: 1"})})}},
         "invalid args `headers` for command `plugin:updater|check`: invalid HTTP header value for `x-channel`"},
        // Control characters other than the tab would be garbled or refused along the way.
        {"check", {{"headers", Json::array({Json::array({"x-channel", "beta\x1B[0m"})})}},
         "invalid args `headers` for command `plugin:updater|check`: invalid HTTP header value for `x-channel`"},
        {"check", {{"headers", Json::array({Json::array({"x-channel", "beta\x7F"})})}},
         "invalid args `headers` for command `plugin:updater|check`: invalid HTTP header value for `x-channel`"},
        {"check", {{"headers", {{"x-channel", "beta"}}}},
         "invalid args `headers` for command `plugin:updater|check`: invalid type: map, expected a sequence of [name, value] pairs"},
        {"check", {{"headers", Json::array({Json::array({"x-channel", "beta"}), Json::array({"x-channel"})})}},
         "invalid args `headers` for command `plugin:updater|check`: invalid type: sequence, expected a [name, value] pair of strings"},
        {"check", {{"timeout", 1.5}},
         "invalid args `timeout` for command `plugin:updater|check`: invalid type: floating point `1.5`, expected a number of milliseconds"},
        {"download_and_install", {{"rid", 999}, {"onEvent", "__CHANNEL__:7"}}, "resource id 999 is invalid"},
        {"download_and_install", {{"rid", 1}},
         "invalid args `onEvent` for command `plugin:updater|download_and_install`: command plugin:updater|download_and_install "
         "missing required key onEvent"},
        {"install", {{"rid", -1}}, "invalid args `rid` for command `plugin:updater|install`: invalid type: integer `-1`, expected u32"},
        {"restart", Json::object(), "Command plugin:updater|restart not found"},
    };
    for (const auto& c : cases) {
        Reply reply = call(*service, c.command, c.args);
        EXPECT_FALSE(reply.ok) << c.command;
        EXPECT_EQ(reply.value, c.error);
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdaterServiceTest, DownloadsVerifiesAndInstalls) {
    auto service = make_service();
    const std::string package = testing::fake_executable(std::string(300 * 1024, 'n'));
    serve_package(package);
    offer("1.2.0", key_.sign(package));
    Reply found = check(*service);
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;

    Reply installed = call(*service, "download_and_install", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(installed.ok) << installed.value;
    EXPECT_TRUE(installed.value.is_null());
    EXPECT_EQ(read_file(target_), package);

    ASSERT_GE(installed.messages.size(), 3u);
    EXPECT_EQ(installed.messages.front(), R"({"event":"Started","data":{"contentLength":)" + std::to_string(package.size()) + "}}");
    EXPECT_EQ(installed.messages.back(), R"({"event":"Finished"})");
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < installed.messages.size(); ++i) {
        const Json message = Json::parse(installed.messages[i]);
        EXPECT_EQ(message["event"], "Progress");
        received += message["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, package.size());

    // The download carries the check's headers again.
    auto fetched = requests_to("/pkg");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].header("x-channel"), "beta");
    EXPECT_EQ(fetched[0].header("Accept"), "application/octet-stream");
    EXPECT_EQ(fetched[0].header("User-Agent"), "marrowquill-updater/1.1.1");
}

// A copy the package manager installed is told where its updates come from, and never replaced:
// the manager owns the file and would undo the change at its next upgrade.
TEST_F(UpdaterServiceTest, ACopyThePackageManagerInstalledIsNeverReplaced) {
    fs::create_directories(dpkg_info_);
    std::ofstream(dpkg_info_ / "marrowquill.list") << "/.\n" << target_.parent_path().string() << "\n" << target_.string() << "\n";
    auto service = make_service();
    const std::string package = testing::fake_executable("new program");
    serve_package(package);
    offer("1.2.0", key_.sign(package));
    Reply found = check(*service);
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
    EXPECT_EQ(found.value["updatesFrom"], "Updates for this copy come from the system's package manager.");

    for (const char* command : {"download_and_install", "download"}) {
        Reply installed = call(*service, command, {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
        EXPECT_FALSE(installed.ok) << command;
        EXPECT_EQ(installed.value, found.value["updatesFrom"]) << command;
    }
    EXPECT_EQ(read_file(target_), "old program");
    EXPECT_TRUE(requests_to("/pkg").empty());
}

// Without an install path the update replaces the desktop's program, which a restart and the
// launch-at-login entry then start.
TEST_F(UpdaterServiceTest, ReplacesTheProgramThatARestartAndTheLoginEntryStart) {
    fake::FakePlatform fakes(folder_.path());
    const fs::path program = fakes.desktop->program_path().value();
    fs::create_directories(program.parent_path());
    std::ofstream(program, std::ios::binary) << "old program";
    auto autostart = make_autostart_service();
    auto app = std::make_shared<App>(context::AppContext{}, fakes.platform(), std::vector<std::unique_ptr<Service>>{},
                                     App::Hooks{});

    UpdaterService::Options options;
    options.settings = context::UpdaterSettings{{server_.base_url() + "/api/update" + std::string(kQuery)}, key_.public_key_base64()};
    options.current_version = "1.1.1";
    options.ca_file = server_.ca_file();
    UpdaterService service(std::move(options));
    auto started = service.init(app);
    ASSERT_TRUE(started.ok()) << started.error();

    const std::string package = testing::fake_executable("replaces the program");
    serve_package(package);
    offer("1.2.0", key_.sign(package));
    Reply found = check(service);
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
    Reply installed = call(service, "download_and_install", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}}, app);
    ASSERT_TRUE(installed.ok) << installed.value;
    EXPECT_EQ(read_file(program), package);
    EXPECT_EQ(read_file(target_), "old program");

    auto enabled = test::invoke(*autostart, app, "enable", Json::object());
    ASSERT_TRUE(enabled.ok) << enabled.value;
    EXPECT_EQ(fakes.autostart->program(), program);
    app->restart();
    fakes.loop->drain();
    EXPECT_EQ(fakes.desktop->spawned(), std::vector<fs::path>{program});
}

TEST_F(UpdaterServiceTest, InstallsTheExecutableFromAZipPackage) {
    auto service = make_service();
    const std::string executable = testing::fake_executable("zipped program");
    const std::string package = testing::make_zip({{"README.md", "notes"}, {"marrowquill", executable}});
    serve_package(package);
    offer("1.2.0", key_.sign(package, true));
    Reply found = check(*service);
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
    Reply installed = call(*service, "download_and_install", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(installed.ok) << installed.value;
    EXPECT_EQ(read_file(target_), executable);
}

TEST_F(UpdaterServiceTest, ThroughAProxyTheServersHeadIsRead) {
    testing::ConnectProxy proxy;
    auto service = make_service();
    const std::string package = testing::fake_executable(std::string(1000, 'x'));
    serve_package(package);
    offer("1.2.0", key_.sign(package));
    Reply found = check(*service, {{"proxy", proxy.url()}});
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
    Reply installed = call(*service, "download_and_install", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(installed.ok) << installed.value;
    EXPECT_EQ(proxy.tunnels(), 2);
    // The length is the server's, not taken from the proxy's answer to CONNECT.
    ASSERT_FALSE(installed.messages.empty());
    EXPECT_EQ(installed.messages.front(), R"({"event":"Started","data":{"contentLength":)" + std::to_string(package.size()) + "}}");
    EXPECT_EQ(read_file(target_), package);
}

TEST_F(UpdaterServiceTest, DownloadWithoutLengthAndEmptyBody) {
    auto service = make_service();
    const std::string package = testing::fake_executable(std::string(10000, 'c'));
    serve_package(package, 4096);
    offer("1.2.0", key_.sign(package));
    Reply found = check(*service);
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
    Reply downloaded = call(*service, "download", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(downloaded.ok) << downloaded.value;
    ASSERT_FALSE(downloaded.messages.empty());
    EXPECT_EQ(downloaded.messages.front(), R"({"event":"Started","data":{"contentLength":null}})");
    EXPECT_EQ(read_file(target_), "old program");  // downloading alone installs nothing

    Reply installed = call(*service, "install", {{"rid", found.value["rid"]}});
    ASSERT_TRUE(installed.ok) << installed.value;
    EXPECT_EQ(read_file(target_), package);

    // An empty (validly signed) body sends only "Finished".
    serve_package("");
    offer("1.3.0", key_.sign(""));
    found = check(*service);
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
    downloaded = call(*service, "download", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(downloaded.ok) << downloaded.value;
    ASSERT_EQ(downloaded.messages.size(), 1u);
    EXPECT_EQ(downloaded.messages[0], R"({"event":"Finished"})");
}

TEST_F(UpdaterServiceTest, ADeclaredLengthPastTheCapIsRefusedBeforeTheBody) {
    auto service = make_service();
    const std::string package = testing::fake_executable(std::string(256 * 1024, 'b'));
    const struct {
        const char* declared;
        std::string error;
        std::vector<std::string> first_messages;  // none: refused before any of the body was taken
    } cases[] = {
        {"1073741825", "The update package is larger than 1 GiB", {}},
        {"2147483648", "The update package is larger than 1 GiB", {}},
        // At the cap the download goes ahead and only ends because the body falls short.
        {"1073741824", "error sending request for url", {R"({"event":"Started","data":{"contentLength":1073741824}})"}},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex_);
            package_response_ = MockResponse{200, "OK", {}, package, 0, c.declared};
        }
        offer("1.2.0", key_.sign(package));
        Reply found = check(*service);
        ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
        Reply installed = call(*service, "download_and_install", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
        EXPECT_FALSE(installed.ok) << c.declared;
        ASSERT_TRUE(installed.value.is_string()) << installed.value;
        EXPECT_EQ(installed.value.get<std::string>().substr(0, c.error.size()), c.error) << c.declared;
        if (c.first_messages.empty()) {
            EXPECT_TRUE(installed.messages.empty()) << c.declared << ": " << installed.messages.front();
        } else {
            ASSERT_FALSE(installed.messages.empty()) << c.declared;
            EXPECT_EQ(installed.messages.front(), c.first_messages.front());
        }
        EXPECT_EQ(read_file(target_), "old program") << c.declared;
    }
    // Nothing of the downloads is left beside the executable.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterServiceTest, InstallBeforeDownloadIsRefused) {
    auto service = make_service();
    offer("1.2.0", key_.sign("pkg"));
    Reply found = check(*service);
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
    Reply installed = call(*service, "install", {{"rid", found.value["rid"]}});
    EXPECT_FALSE(installed.ok);
    EXPECT_EQ(installed.value, "The update has not been downloaded yet");
}

TEST_F(UpdaterServiceTest, NothingIsReplacedWhenTheDownloadFailsOrIsNotSigned) {
    auto service = make_service();
    const std::string package = testing::fake_executable("new program");
    testing::SigningKey other;
    const struct {
        const char* name;
        MockResponse response;
        std::string signature;
        std::string error;
    } cases[] = {
        {"other key", MockResponse{200, "OK", {}, package}, other.sign(package), std::string(kDifferentKey)},
        {"tampered", MockResponse{200, "OK", {}, package + "x"}, key_.sign(package), std::string(kVerificationFailed)},
        {"missing", MockResponse{404, "Gone Fishing", {}, "nope"}, key_.sign(package), "Download request failed with status: 404 Not Found"},
        // The server's own phrase is not shown, registered code or not.
        {"unregistered status", MockResponse{599, "Custom Failure", {}, "nope"}, key_.sign(package),
         "Download request failed with status: 599 <unknown status code>"},
        {"not a program", MockResponse{200, "OK", {}, "#!/bin/sh\n"}, key_.sign("#!/bin/sh\n"), std::string(kNotAnExecutable)},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex_);
            package_response_ = c.response;
        }
        offer("1.2.0", c.signature);
        Reply found = check(*service);
        ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
        Reply installed = call(*service, "download_and_install", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
        EXPECT_FALSE(installed.ok) << c.name;
        EXPECT_EQ(installed.value, c.error) << c.name;
        EXPECT_EQ(read_file(target_), "old program") << c.name;
    }
}

TEST_F(UpdaterServiceTest, AServiceThatFallsSilentFailsTheCheckAndTheDownload) {
    // Silent after its head and a first piece of the body. The program waits a minute; this test
    // a second.
    auto service = make_service({}, std::chrono::seconds(1));
    MockResponse silent_manifest{200, "OK", {{"Content-Type", "application/json"}}, "{", 0, "1000"};
    silent_manifest.stall = true;
    answer_with(manifest_response_, silent_manifest);
    Reply checked = check(*service);
    EXPECT_FALSE(checked.ok);
    EXPECT_NE(checked.text.find("error sending request for url"), std::string::npos) << checked.text;

    const std::string package = testing::fake_executable("new program");
    offer("1.2.0", key_.sign(package));
    MockResponse silent_package{200, "OK", {}, package.substr(0, package.size() / 2), 1024};
    silent_package.stall = true;
    answer_with(package_response_, silent_package);
    Reply found = check(*service);
    ASSERT_TRUE(found.ok && found.value.is_object()) << found.value;
    Reply installed = call(*service, "download_and_install", {{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    EXPECT_FALSE(installed.ok);
    EXPECT_NE(installed.text.find("error sending request for url"), std::string::npos) << installed.text;
    EXPECT_EQ(read_file(target_), "old program");
}

// With one endpoint the request the bound ends is the check's last, so its failure is the answer:
// it must name the bound whichever clock would notice first. The program's clock runs slower here
// than libcurl's, as a clock being slewed does against libcurl's raw one.
TEST_F(UpdaterServiceTest, TheBoundNamesItselfWhenItEndsTheOnlyEndpoint) {
    const auto start = std::chrono::steady_clock::now();
    auto slower = [start] { return start + (std::chrono::steady_clock::now() - start) * 4 / 5; };
    auto service = make_service({}, kStallLimit, std::chrono::milliseconds(500), slower);
    answer_manifest_by_trickle();
    Reply checked = check(*service);
    EXPECT_FALSE(checked.ok);
    EXPECT_TRUE(checked.text.starts_with(R"("The update service did not answer within 500 ms (error sending request for url)"))
        << checked.text;
}

// A service that sends a byte now and then is never silent for a minute, so only the check's
// total bound ends it; the bound covers every endpoint together. The program allows two
// minutes; this test a second.
TEST_F(UpdaterServiceTest, AServiceThatTricklesFailsTheCheckAtItsTotalBound) {
    const std::string endpoint = server_.base_url() + "/api/update" + std::string(kQuery);
    auto service = make_service({endpoint, endpoint}, kStallLimit, std::chrono::seconds(1));
    answer_manifest_by_trickle();
    Reply checked = check(*service);
    EXPECT_FALSE(checked.ok);
    EXPECT_TRUE(checked.text.starts_with(R"("The update service did not answer within 1 s (error sending request for url)"))
        << checked.text;
    EXPECT_EQ(server_.requests().size(), 1u) << "the second endpoint was asked after the bound had passed";
}

}  // namespace
}  // namespace mq::updater
