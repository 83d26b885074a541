// The credential store against a real Secret Service. Run inside a session bus with an unlocked
// keyring, e.g.:
//   dbus-run-session -- sh -c 'export HOME=$(mktemp -d);
//     echo -n pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null; mq_test_desktop_keyring'
// The cases that need another bus run in a child process of their own (death-test style), since a
// process keeps its first session-bus connection.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/linux/secret_store.hpp"

namespace mq {
namespace {

using linux_backend::SecretServiceCredentials;

// A service name of this run alone, so that a run never touches entries it did not make.
std::string test_service(const std::string& what) { return "mq-test-" + std::to_string(getpid()) + "-" + what; }

TEST(SecretServiceCredentials, StoresReadsReplacesAndDeletesAnEntry) {
    SecretServiceCredentials store;
    const std::string service = test_service("entry");
    const std::string user = "marrow_quill";

    auto missing = store.get(service, user);
    ASSERT_TRUE(missing.ok()) << missing.error();
    EXPECT_EQ(missing.value(), std::nullopt);
    auto remove_missing = store.remove(service, user);
    ASSERT_FALSE(remove_missing.ok());
    EXPECT_EQ(remove_missing.error(), kNoCredentialEntry);

    const std::vector<std::string> secrets = {" sk-one \n", "sk-two-ü", std::string("\0\xff\x01", 3)};
    for (const auto& secret : secrets) {
        ASSERT_TRUE(store.set(service, user, secret).ok());
        auto read = store.get(service, user);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read.value(), secret);
    }
    // Another user of the same service is another entry.
    auto other_user = store.get(service, "someone_else");
    ASSERT_TRUE(other_user.ok());
    EXPECT_EQ(other_user.value(), std::nullopt);

    ASSERT_TRUE(store.remove(service, user).ok());
    auto gone = store.get(service, user);
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(gone.value(), std::nullopt) << "a replaced secret left an older item behind";
}

TEST(SecretServiceCredentials, ReachesOnlyItemsOfItsOwnSchema) {
    static const SecretSchema other_schema = {
        "org.example.OtherApplication",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    const std::string service = test_service("foreign");
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&other_schema, SECRET_COLLECTION_DEFAULT, "foreign", "their-secret", nullptr,
                                           &error, "service", service.c_str(), "user", "marrow_quill", nullptr))
        << (error ? error->message : "");

    SecretServiceCredentials store;
    auto read = store.get(service, "marrow_quill");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), std::nullopt);
    EXPECT_FALSE(store.remove(service, "marrow_quill").ok());

    // Ours lives beside theirs.
    ASSERT_TRUE(store.set(service, "marrow_quill", "ours").ok());
    // Ours carries our schema's name and the two attributes.
    static const SecretSchema our_schema = {
        "com.tenbrooke.marrow-quill.Credential",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    gchar* ours = secret_password_lookup_sync(&our_schema, nullptr, &error, "service", service.c_str(), "user",
                                              "marrow_quill", nullptr);
    ASSERT_NE(ours, nullptr);
    EXPECT_STREQ(ours, "ours");
    secret_password_free(ours);
    ASSERT_TRUE(store.remove(service, "marrow_quill").ok());

    gchar* theirs = secret_password_lookup_sync(&other_schema, nullptr, &error, "service", service.c_str(), "user",
                                                "marrow_quill", nullptr);
    ASSERT_NE(theirs, nullptr) << "deleting our entry removed another application's item";
    EXPECT_STREQ(theirs, "their-secret");
    secret_password_free(theirs);
    secret_password_clear_sync(&other_schema, nullptr, nullptr, "service", service.c_str(), "user", "marrow_quill",
                               nullptr);
}

// Each call on `store` must fail with a text that contains `expected`; the exit code says
// whether all did.
[[noreturn]] void expect_every_call_fails(SecretServiceCredentials& store, const std::string& expected) {
    int failures = 0;
    auto check = [&](const char* what, bool ok, const std::string& text) {
        if (ok || text.find(expected) == std::string::npos) {
            std::cerr << what << (ok ? " succeeded" : " failed with: " + text) << std::endl;
            ++failures;
        }
    };
    auto got = store.get("openai", "marrow_quill");
    check("get", got.ok(), got.ok() ? "" : got.error());
    auto set = store.set("openai", "marrow_quill", "sk-never-stored");
    check("set", set.ok(), set.error());
    auto removed = store.remove("openai", "marrow_quill");
    check("remove", removed.ok(), removed.error());
    std::fflush(nullptr);
    _exit(failures == 0 ? 0 : 1);
}

TEST(SecretServiceCredentialsDeathTest, NoSessionBusGivesAClearErrorAndNoFallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mq-test-bus", 1);
            SecretServiceCredentials store;
            expect_every_call_fails(store, "No Secret Service is available");
        },
        ::testing::ExitedWithCode(0), "");
}

// A bus whose "org.freedesktop.secrets" takes every call and never answers.
struct SilentSecretService {
    pid_t daemon = -1;
    GDBusConnection* connection = nullptr;

    bool start() {
        int out[2];
        if (pipe(out) != 0) return false;
        daemon = fork();
        if (daemon == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string address;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') address.push_back(c);
        close(out[0]);
        if (address.empty()) return false;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection == nullptr) return false;
        g_dbus_connection_add_filter(
            connection,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
                if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    g_object_unref(message);
                    return nullptr;
                }
                return message;
            },
            nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply == nullptr) return false;
        g_variant_unref(reply);
        return true;
    }
    void stop() {
        if (connection != nullptr) g_object_unref(connection);
        connection = nullptr;
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            waitpid(daemon, nullptr, 0);
        }
        daemon = -1;
    }
};

TEST(SecretServiceCredentialsDeathTest, ServiceThatNeverAnswersIsCancelledAtTheBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SilentSecretService silent;
            int code = 2;
            if (silent.start()) {
                SecretServiceCredentials store(std::chrono::milliseconds(300));
                auto got = store.get("openai", "marrow_quill");
                code = !got.ok() && got.error().find("did not answer within 300 ms") != std::string::npos ? 0 : 1;
                if (code != 0) std::cerr << "get: " << (got.ok() ? "succeeded" : got.error()) << std::endl;
            } else {
                std::cerr << "could not start a private bus" << std::endl;
            }
            silent.stop();
            std::fflush(nullptr);
            _exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mq
