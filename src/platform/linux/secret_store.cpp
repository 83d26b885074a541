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

std::string locked_text() {
    return std::string(kCredentialStoreLocked) +
           ": it was not unlocked when its password was asked for, so the service key cannot be used. Unlock the "
           "keyring and try again.";
}

// Takes a call's result and error; answers its failure text, if any.
template <class Finish>
Result<void> finish_call(const BoundedCall& call, std::chrono::milliseconds timeout, Finish finish) {
    GError* error = nullptr;
    finish(call.result, &error);
    g_object_unref(call.result);
    if (error == nullptr) return {};
    std::string text = describe_failure(error, call.timed_out, timeout);
    g_error_free(error);
    return fail(text);
}

// Unlocks `objects` (items or collections, all locked), which makes the Secret Service ask the
// user for the keyring's password. Fails with the locked text when the user refused or dismissed
// the prompt.
Result<void> unlock(SecretService* service, GList* objects, std::chrono::milliseconds timeout) {
    BoundedCall call = run_bounded(timeout, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_unlock(service, objects, cancellable, done, data);
    });
    gint unlocked = 0;
    auto finished = finish_call(call, timeout, [&](GAsyncResult* result, GError** error) {
        unlocked = secret_service_unlock_finish(service, result, nullptr, error);
    });
    if (!finished) return finished;
    if (unlocked < static_cast<gint>(g_list_length(objects))) return fail(locked_text());
    return {};
}

// The Secret Service with a session for secrets, owned by the caller.
Result<SecretService*> connect(std::chrono::milliseconds timeout) {
    if (auto bus = check_session_bus(timeout); !bus) return fail(bus.error());
    BoundedCall call = run_bounded(timeout, [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, done, data);
    });
    SecretService* service = nullptr;
    auto finished = finish_call(call, timeout, [&](GAsyncResult* result, GError** error) {
        service = secret_service_get_finish(result, error);
    });
    if (!finished) return fail(finished.error());
    return service;
}

// Whether the service holds an entry for service and user; a locked one is unlocked first, so
// that a locked keyring is never taken for a missing entry.
Result<bool> find_unlocked_entry(const std::string& service, const std::string& user,
                                 std::chrono::milliseconds timeout) {
    auto connected = connect(timeout);
    if (!connected) return fail(connected.error());
    SecretService* secrets = connected.value();
    GHashTable* attributes = secret_attributes_build(credential_schema(), "service", service.c_str(), "user",
                                                     user.c_str(), nullptr);
    BoundedCall call = run_bounded(timeout, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_search(secrets, credential_schema(), attributes, SECRET_SEARCH_ALL, cancellable, done, data);
    });
    g_hash_table_unref(attributes);
    GList* items = nullptr;
    auto finished = finish_call(call, timeout, [&](GAsyncResult* result, GError** error) {
        items = secret_service_search_finish(secrets, result, error);
    });
    Result<bool> found = false;
    if (!finished) {
        found = fail(finished.error());
    } else if (items != nullptr) {
        GList* locked = nullptr;
        for (GList* it = items; it != nullptr; it = it->next) {
            if (secret_item_get_locked(SECRET_ITEM(it->data))) locked = g_list_prepend(locked, it->data);
        }
        found = true;
        if (locked != nullptr && g_list_length(locked) == g_list_length(items)) {
            if (auto unlocked = unlock(secrets, locked, timeout); !unlocked) found = fail(unlocked.error());
        }
        g_list_free(locked);
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(secrets);
    return found;
}

// New items go to the default collection: unlock it first, since a locked one refuses them.
Result<void> unlock_default_collection(std::chrono::milliseconds timeout) {
    auto connected = connect(timeout);
    if (!connected) return fail(connected.error());
    SecretService* secrets = connected.value();
    BoundedCall call = run_bounded(timeout, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_collection_for_alias(secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, done,
                                    data);
    });
    SecretCollection* collection = nullptr;
    Result<void> unlocked = finish_call(call, timeout, [&](GAsyncResult* result, GError** error) {
        collection = secret_collection_for_alias_finish(result, error);
    });
    // Without a default collection, storing makes one.
    if (unlocked && collection != nullptr && secret_collection_get_locked(collection)) {
        GList* objects = g_list_append(nullptr, collection);
        unlocked = unlock(secrets, objects, timeout);
        g_list_free(objects);
    }
    if (collection != nullptr) g_object_unref(collection);
    g_object_unref(secrets);
    return unlocked;
}

}  // namespace

Result<std::optional<std::string>> SecretServiceCredentials::get(const std::string& service, const std::string& user) {
    auto found = find_unlocked_entry(service, user, answer_timeout_);
    if (!found) return fail(found.error());
    if (!found.value()) return std::optional<std::string>{};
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
    if (auto unlocked = unlock_default_collection(answer_timeout_); !unlocked) return unlocked;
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
    auto found = find_unlocked_entry(service, user, answer_timeout_);
    if (!found) return fail(found.error());
    if (!found.value()) return fail(std::string(kNoCredentialEntry));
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
