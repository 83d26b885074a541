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

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "time_scale.hpp"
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

// Starts a session bus of this process's own and makes it the session bus; answers its address
// (empty when it could not start) and sets `daemon`.
std::string start_private_bus(pid_t& daemon) {
    int out[2];
    if (pipe(out) != 0) return "";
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
    if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return address;
}

void end_process(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// A bus whose "org.freedesktop.secrets" takes every call and never answers.
struct SilentSecretService {
    pid_t daemon = -1;
    GDBusConnection* connection = nullptr;

    bool start() {
        std::string address = start_private_bus(daemon);
        if (address.empty()) return false;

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
        end_process(daemon);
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

// Whether `name` has an owner on the session bus, asked without starting it.
bool name_has_owner(const char* name) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    gboolean owned = FALSE;
    if (bus != nullptr) {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply != nullptr) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_object_unref(bus);
    }
    g_clear_error(&error);
    return owned;
}

// A keyring daemon of its own on a private bus, with the password `password`, and the system's
// prompter showing its questions on the test display.
struct PrivateKeyring {
    pid_t bus = -1;
    pid_t keyring = -1;
    std::string folder;

    bool start(const std::string& password) {
        char pattern[] = "/tmp/mq-keyring-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        folder = pattern;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            std::string path = folder + "/" + name;
            mkdir(path.c_str(), 0700);
            setenv(name, path.c_str(), 1);
        }
        if (start_private_bus(bus).empty()) return false;
        int in[2];
        if (pipe(in) != 0) return false;
        keyring = fork();
        if (keyring == 0) {
            dup2(in[0], STDIN_FILENO);
            close(in[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        bool written = write(in[1], password.data(), password.size()) == static_cast<ssize_t>(password.size());
        close(in[1]);
        // Asked before the daemon owns its name, the bus would start another daemon of its own.
        return written && wait_until([] { return name_has_owner("org.freedesktop.secrets"); });
    }

    void stop() {
        end_process(keyring);
        end_process(bus);
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    static bool wait_until(const std::function<bool()>& condition, int tenths_of_seconds = 600) {
        const auto tries = static_cast<int>(tenths_of_seconds * test_time::time_scale());
        for (int i = 0; i < tries; ++i) {
            if (condition()) return true;
            usleep(100 * 1000);
        }
        return false;
    }
};

// Locks the default collection through the Secret Service (no prompt for that).
bool lock_default_collection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (service == nullptr) return false;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (collection != nullptr) {
        GList* objects = g_list_append(nullptr, collection);
        // An already locked collection may not count as newly locked.
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) >= 0 && error == nullptr;
        g_list_free(objects);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return locked;
}

// Locks every collection of the Secret Service, the default one and the session's alike.
bool lock_all_collections() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (service == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GList* collections = secret_service_get_collections(service);
    const bool locked = collections != nullptr && secret_service_lock_sync(service, collections, nullptr, nullptr, &error) >= 0 &&
                        error == nullptr;
    g_list_free_full(collections, g_object_unref);
    g_clear_error(&error);
    g_object_unref(service);
    return locked;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

// Whether `pid` runs (a process that ended but nobody waited for does not).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto end = line.rfind(") ");
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// The prompter's window once it is shown, or 0.
unsigned long shown_prompt() {
    std::string found = run("xdotool search --onlyvisible --class gcr-prompter 2>/dev/null");
    return found.empty() ? 0 : std::stoul(found);
}

// Runs in a child: the keyring's bus becomes the session bus of this process.
// Ends a keyring check's process: the daemons, and the prompter that may have been started
// for this keyring (it ends with its bus, or here).
[[noreturn]] void end_check(PrivateKeyring& keyring, bool prompter_may_run, int failures) {
    std::string prompter = prompter_may_run ? run("xdotool search --class gcr-prompter getwindowpid 2>/dev/null") : "";
    keyring.stop();
    if (!prompter.empty()) {
        pid_t pid = static_cast<pid_t>(std::stol(prompter));
        if (!PrivateKeyring::wait_until([pid] { return !running(pid); })) kill(pid, SIGTERM);
    }
    std::fflush(nullptr);
    _exit(failures == 0 ? 0 : 1);
}

[[noreturn]] void check_locked_keyring() {
    const std::string password = "mq-locked-test";
    PrivateKeyring keyring;
    int failures = 0;
    auto failed = [&](const std::string& what) {
        std::cerr << what << std::endl;
        ++failures;
    };
    if (!keyring.start(password)) {
        failed("could not start a keyring daemon on a private bus");
    } else {
        SecretServiceCredentials store;
        if (!store.set("openai", "marrow_quill", "sk-locked").ok()) failed("could not store the first entry");
        struct Case {
            std::string what;
            bool give_password;
            std::function<std::string()> call;  // empty text: succeeded as expected
        };
        auto get = [&](std::optional<std::string> expected) {
            return [&store, expected] {
                auto got = store.get("openai", "marrow_quill");
                if (!got.ok()) return "failed: " + got.error();
                return got.value() == expected ? std::string() : "answered " + got.value().value_or("no entry");
            };
        };
        auto locked = [](const Result<void>& result) {
            if (result.ok()) return std::string("succeeded");
            return result.error().rfind(std::string(kCredentialStoreLocked), 0) == 0 ? std::string()
                                                                                      : "failed: " + result.error();
        };
        auto locked_get = [&store] {
            auto got = store.get("openai", "marrow_quill");
            if (got.ok()) return "answered " + got.value().value_or("no entry");
            return got.error().rfind(std::string(kCredentialStoreLocked), 0) == 0 ? std::string()
                                                                                   : "failed: " + got.error();
        };
        const std::vector<Case> cases = {
            {"get, prompt dismissed", false, locked_get},
            {"set, prompt dismissed", false, [&] { return locked(store.set("openai", "marrow_quill", "sk-new")); }},
            {"delete, prompt dismissed", false, [&] { return locked(store.remove("openai", "marrow_quill")); }},
            {"get, password given", true, get(std::string("sk-locked"))},
            {"set, password given", true,
             [&] {
                 auto set = store.set("openai", "marrow_quill", "sk-new");
                 return set.ok() ? std::string() : "failed: " + set.error();
             }},
        };
        for (const auto& c : cases) {
            if (!lock_default_collection()) {
                failed(c.what + ": could not lock the default collection");
                continue;
            }
            std::string outcome = "never answered";
            std::atomic<bool> answered{false};
            std::thread caller([&] {
                outcome = c.call();
                answered = true;
            });
            if (!PrivateKeyring::wait_until([&] { return answered || shown_prompt() != 0; })) {
                failed(c.what + ": no password prompt was shown");
            }
            // Keys sent before the dialog takes them are lost: answer again until the call ends.
            for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
                unsigned long prompt = shown_prompt();
                if (prompt == 0) continue;
                run("xdotool windowactivate --sync " + std::to_string(prompt) + " 2>/dev/null");
                if (c.give_password) {
                    run("xdotool key ctrl+a BackSpace");
                    run("xdotool type --delay 20 '" + password + "'");
                }
                run(std::string("xdotool key ") + (c.give_password ? "Return" : "Escape"));
                PrivateKeyring::wait_until([&] { return answered || shown_prompt() != prompt; }, 150);
            }
            caller.join();
            if (!outcome.empty()) failed(c.what + ": " + outcome);
            if (!PrivateKeyring::wait_until([] { return shown_prompt() == 0; })) failed(c.what + ": the prompt stayed");
        }
        auto after = store.get("openai", "marrow_quill");
        if (!after.ok() || after.value() != std::optional<std::string>("sk-new")) {
            failed("the entry saved after unlocking is not there");
        }
    }
    end_check(keyring, true, failures);
}

// A locked keyring makes the Secret Service ask for its password. Given, the call goes on;
// refused, it fails saying the keyring is locked: never "no entry", never the store's own error.
TEST(SecretServiceCredentialsDeathTest, LockedKeyringAsksForItsPasswordAndSaysItIsLockedWhenRefused) {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display for the password prompt";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check_locked_keyring(), ::testing::ExitedWithCode(0), "");
}

// With every collection locked and nobody to answer the unlock prompt (none can be shown, or one
// is shown and left alone), each call ends at the store's bound saying the keyring is locked:
// never "no entry", never a wait without end. The program waits two minutes; this test seconds.
[[noreturn]] void check_unanswered_unlock(bool with_display) {
    if (!with_display) unsetenv("DISPLAY");
    PrivateKeyring keyring;
    // A call that never ends fails the test instead of hanging it (with the daemons, which hold
    // the test's pipe).
    std::thread([&keyring] {
        std::this_thread::sleep_for(std::chrono::seconds(static_cast<int>(100 * test_time::time_scale())));
        std::cerr << "a call never ended" << std::endl;
        kill(keyring.keyring, SIGKILL);
        kill(keyring.bus, SIGKILL);
        _exit(3);
    }).detach();
    int failures = 0;
    auto failed = [&](const std::string& what) {
        std::cerr << what << std::endl;
        ++failures;
    };
    if (!keyring.start("mq-unanswered-test")) {
        failed("could not start a keyring daemon on a private bus");
    } else {
        SecretServiceCredentials store(std::chrono::seconds(3));
        if (!store.set("openai", "marrow_quill", "sk-locked").ok()) failed("could not store the entry");
        const auto says_locked = [](const std::string& what, const std::string& outcome) {
            return outcome.rfind(std::string(kCredentialStoreLocked), 0) == 0 ? std::string() : what + ": " + outcome;
        };
        const auto outcome_of = [](const auto& result) {
            if (!result.ok()) return result.error();
            return std::string("succeeded");
        };
        const std::vector<std::pair<std::string, std::function<std::string()>>> calls = {
            {"get", [&] {
                 auto got = store.get("openai", "marrow_quill");
                 return got.ok() ? "answered " + got.value().value_or("no entry") : got.error();
             }},
            {"get of a key never stored", [&] {
                 auto got = store.get("other", "marrow_quill");
                 return got.ok() ? "answered " + got.value().value_or("no entry") : got.error();
             }},
            {"set", [&] { return outcome_of(store.set("openai", "marrow_quill", "sk-new")); }},
            {"delete", [&] { return outcome_of(store.remove("openai", "marrow_quill")); }},
        };
        for (const auto& [what, call] : calls) {
            if (!lock_all_collections()) {
                failed(what + ": could not lock the collections");
                continue;
            }
            if (auto wrong = says_locked(what, call()); !wrong.empty()) failed(wrong);
        }
    }
    end_check(keyring, with_display, failures);
}

TEST(SecretServiceCredentialsDeathTest, AnUnlockNobodyAnswersEndsAtTheBoundSayingTheKeyringIsLocked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check_unanswered_unlock(false), ::testing::ExitedWithCode(0), "");
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "the case of a prompt shown and left alone needs the test display";
    EXPECT_EXIT(check_unanswered_unlock(true), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mq
