#include "platform/linux/secret_store.hpp"

#include <libsecret/secret.h>

#include <functional>

namespace mq::linux_backend {

namespace {

const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        kCredentialSchemaName,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

// Runs one asynchronous libsecret call on a main context of this thread's own and waits for
// it, cancelling it when it takes longer than `timeout`. Answers the call's result (owned).
struct BoundedCall {
    GAsyncResult* result = nullptr;
    bool timed_out = false;
};

BoundedCall run_bounded(std::chrono::milliseconds timeout,
                        const std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>& start) {
    BoundedCall call;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();

    struct Timer {
        GCancellable* cancellable;
        bool* timed_out;
    } timer_data{cancellable, &call.timed_out};
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            auto* t = static_cast<Timer*>(data);
            *t->timed_out = true;
            g_cancellable_cancel(t->cancellable);
            return G_SOURCE_REMOVE;
        },
        &timer_data, nullptr);
    g_source_attach(timer, context);

    start(
        cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            *static_cast<GAsyncResult**>(data) = G_ASYNC_RESULT(g_object_ref(result));
        },
        &call.result);
    while (call.result == nullptr) g_main_context_iteration(context, TRUE);

    g_source_destroy(timer);
    g_source_unref(timer);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(cancellable);
    return call;
}

bool means_no_service(const GError* error) {
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FORK_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_NO_MEMORY:
                return true;
            default:
                return false;
        }
    }
    return false;
}

std::string describe_failure(GError* error, bool timed_out, std::chrono::milliseconds timeout) {
    if (timed_out) {
        std::string bound = timeout.count() % 1000 == 0 ? std::to_string(timeout.count() / 1000) + " s"
                                                        : std::to_string(timeout.count()) + " ms";
        return "The Secret Service did not answer within " + bound +
               " (is the keyring locked and waiting for its password?)";
    }
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr && means_no_service(error)) {
        return "No Secret Service is available on the session bus (a keyring such as gnome-keyring must be "
               "running and unlocked): " +
               message;
    }
    return "Secret Service error: " + message;
}

// The session bus first: without it there is no Secret Service to ask.
Result<void> check_session_bus(std::chrono::milliseconds timeout) {
    BoundedCall call = run_bounded(timeout, [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data);
    });
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(call.result, &error);
    g_object_unref(call.result);
    if (bus != nullptr) {
        g_object_unref(bus);
        return {};
    }
    std::string text = call.timed_out ? describe_failure(error, true, timeout)
                                      : "No Secret Service is available: there is no session bus (" +
                                            std::string(error != nullptr ? error->message : "unknown error") + ")";
    g_clear_error(&error);
    return fail(text);
}

}  // namespace

Result<std::optional<std::string>> SecretServiceCredentials::get(const std::string& service, const std::string& user) {
    if (auto bus = check_session_bus(answer_timeout_); !bus) return fail(bus.error());
    BoundedCall call = run_bounded(answer_timeout_, [&](GCancellable* cancellable, GAsyncReadyCallback done,
                                                        gpointer data) {
        secret_password_lookup(credential_schema(), cancellable, done, data, "service", service.c_str(), "user",
                               user.c_str(), nullptr);
    });
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_finish(call.result, &error);
    g_object_unref(call.result);
    if (error != nullptr) {
        std::string text = describe_failure(error, call.timed_out, answer_timeout_);
        g_error_free(error);
        if (value != nullptr) secret_value_unref(value);
        return fail(text);
    }
    if (value == nullptr) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> secret{std::string(bytes, length)};
    secret_value_unref(value);
    return secret;
}

Result<void> SecretServiceCredentials::set(const std::string& service, const std::string& user,
                                           const std::string& secret) {
    if (auto bus = check_session_bus(answer_timeout_); !bus) return bus;
    // Text stays readable as text in keyring tools; other bytes are stored as bytes.
    bool is_text = g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr) &&
                   secret.find('\0') == std::string::npos;
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          is_text ? "text/plain" : "application/octet-stream");
    // The same name the entry has in the Windows credential manager.
    std::string label = user + "." + service;
    BoundedCall call = run_bounded(answer_timeout_, [&](GCancellable* cancellable, GAsyncReadyCallback done,
                                                        gpointer data) {
        secret_password_store_binary(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, cancellable,
                                     done, data, "service", service.c_str(), "user", user.c_str(), nullptr);
    });
    secret_value_unref(value);
    GError* error = nullptr;
    gboolean stored = secret_password_store_finish(call.result, &error);
    g_object_unref(call.result);
    if (!stored) {
        std::string text = describe_failure(error, call.timed_out, answer_timeout_);
        g_clear_error(&error);
        return fail(text);
    }
    return {};
}

Result<void> SecretServiceCredentials::remove(const std::string& service, const std::string& user) {
    if (auto bus = check_session_bus(answer_timeout_); !bus) return bus;
    BoundedCall call = run_bounded(answer_timeout_, [&](GCancellable* cancellable, GAsyncReadyCallback done,
                                                        gpointer data) {
        secret_password_clear(credential_schema(), cancellable, done, data, "service", service.c_str(), "user",
                              user.c_str(), nullptr);
    });
    GError* error = nullptr;
    gboolean removed = secret_password_clear_finish(call.result, &error);
    g_object_unref(call.result);
    if (error != nullptr) {
        std::string text = describe_failure(error, call.timed_out, answer_timeout_);
        g_error_free(error);
        return fail(text);
    }
    if (!removed) return fail(std::string(kNoCredentialEntry));
    return {};
}

}  // namespace mq::linux_backend
