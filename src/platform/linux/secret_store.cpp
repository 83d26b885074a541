#include "platform/linux/secret_store.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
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

// The bound of one credential-store call over all its steps, and what is left of it.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds bound) : bound_(bound), end_(std::chrono::steady_clock::now() + bound) {}
    std::chrono::milliseconds bound() const { return bound_; }
    std::chrono::milliseconds left() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        return std::max(left, std::chrono::milliseconds::zero());
    }

private:
    std::chrono::milliseconds bound_;
    std::chrono::steady_clock::time_point end_;
};

// How long a call cancelled at its deadline may take to say so. Some services never answer a
// cancelled unlock (the prompt is dismissed and nothing follows): the call is then given up.
constexpr std::chrono::milliseconds kCancelGrace{1000};

// The outcome of one bounded call: its result (owned), or none when the service did not even
// answer the cancel.
struct BoundedCall {
    GAsyncResult* result = nullptr;
    bool timed_out = false;
};

// What a call still running at its deadline becomes.
enum class AtDeadline {
    Cancel,  // cancelled, and given up kCancelGrace later
    // Given up at once, never cancelled: cancelling an unlock dismisses its prompt, which makes
    // gnome-keyring fail an assertion and end, taking the user's keyring with it. The prompt
    // stays the user's to answer or close.
    Leave,
};

// Runs one asynchronous libsecret call on a main context of this thread's own and waits for
// it until the deadline.
BoundedCall run_bounded(const Deadline& deadline,
                        const std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>& start,
                        AtDeadline at_deadline = AtDeadline::Cancel) {
    struct State {
        GAsyncResult* result = nullptr;
        GCancellable* cancellable = g_cancellable_new();
        bool leave = false;
        bool timed_out = false;
        bool given_up = false;
    };
    // Owned by the call's callback once the call is given up: it may still hold it.
    auto* state = new State;
    state->leave = at_deadline == AtDeadline::Leave;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);

    const auto add_timer = [&](std::chrono::milliseconds after, GSourceFunc fire) {
        GSource* timer = g_timeout_source_new(static_cast<guint>(after.count()));
        g_source_set_callback(timer, fire, state, nullptr);
        g_source_attach(timer, context);
        return timer;
    };
    GSource* cancel_timer = add_timer(deadline.left(), [](gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        s->timed_out = true;
        if (s->leave) {
            s->given_up = true;
        } else {
            g_cancellable_cancel(s->cancellable);
        }
        return G_SOURCE_REMOVE;
    });
    GSource* give_up_timer = add_timer(deadline.left() + kCancelGrace, [](gpointer data) -> gboolean {
        static_cast<State*>(data)->given_up = true;
        return G_SOURCE_REMOVE;
    });
    start(
        state->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            static_cast<State*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
        },
        state);
    while (state->result == nullptr && !state->given_up) g_main_context_iteration(context, TRUE);

    for (GSource* timer : {cancel_timer, give_up_timer}) {
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    const BoundedCall call{state->result, state->timed_out};
    if (state->result != nullptr) {
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_object_unref(state->cancellable);
        delete state;
    }
    // A call given up keeps the context (through its task) and the state; neither is run again.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return call;
}

// "2 min", "3 s" or "500 ms".
std::string format_bound(std::chrono::milliseconds bound) {
    const auto count = bound.count();
    if (count > 0 && count % 60000 == 0) return std::to_string(count / 60000) + " min";
    if (count > 0 && count % 1000 == 0) return std::to_string(count / 1000) + " s";
    return std::to_string(count) + " ms";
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

std::string describe_failure(GError* error, bool timed_out, const Deadline& deadline) {
    if (timed_out) {
        return "The Secret Service did not answer within " + format_bound(deadline.bound()) +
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

// Takes a call's result and error; answers its failure text, if any. A call given up at its
// deadline has no result to take.
template <class Finish>
Result<void> finish_call(const BoundedCall& call, const Deadline& deadline, Finish finish) {
    if (call.result == nullptr) return fail(describe_failure(nullptr, true, deadline));
    GError* error = nullptr;
    finish(call.result, &error);
    g_object_unref(call.result);
    if (error == nullptr) return {};
    std::string text = describe_failure(error, call.timed_out, deadline);
    g_error_free(error);
    return fail(text);
}

// The session bus first: without it there is no Secret Service to ask.
Result<void> check_session_bus(const Deadline& deadline) {
    BoundedCall call = run_bounded(deadline, [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data);
    });
    std::string missing;
    Result<void> reached = finish_call(call, deadline, [&](GAsyncResult* result, GError** error) {
        GDBusConnection* bus = g_bus_get_finish(result, error);
        if (bus != nullptr) g_object_unref(bus);
        if (*error != nullptr && !call.timed_out) missing = (*error)->message != nullptr ? (*error)->message : "unknown error";
    });
    if (!missing.empty()) return fail("No Secret Service is available: there is no session bus (" + missing + ")");
    return reached;
}

std::string locked_text() {
    return std::string(kCredentialStoreLocked) +
           ": it was not unlocked when its password was asked for, so the service key cannot be used. Unlock the "
           "keyring and try again.";
}

std::string unanswered_unlock_text(const Deadline& deadline) {
    return std::string(kCredentialStoreLocked) + ": its password was not given within " + format_bound(deadline.bound()) +
           " of asking for it, so the service key cannot be used. Unlock the keyring and try again.";
}

// Unlocks `objects` (items or collections, all locked), which makes the Secret Service ask the
// user for the keyring's password. Fails with the locked text when the user refused or dismissed
// the prompt, or left it unanswered until the deadline (as when no prompt could be shown).
Result<void> unlock(SecretService* service, GList* objects, const Deadline& deadline) {
    BoundedCall call = run_bounded(
        deadline,
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_unlock(service, objects, cancellable, done, data);
        },
        AtDeadline::Leave);
    if (call.timed_out) {
        if (call.result != nullptr) g_object_unref(call.result);
        return fail(unanswered_unlock_text(deadline));
    }
    gint unlocked = 0;
    auto finished = finish_call(call, deadline, [&](GAsyncResult* result, GError** error) {
        unlocked = secret_service_unlock_finish(service, result, nullptr, error);
    });
    if (!finished) return finished;
    if (unlocked < static_cast<gint>(g_list_length(objects))) return fail(locked_text());
    return {};
}

// The Secret Service with a session for secrets and its collections loaded, owned by the caller.
Result<SecretService*> connect(const Deadline& deadline) {
    if (auto bus = check_session_bus(deadline); !bus) return fail(bus.error());
    BoundedCall call = run_bounded(deadline, [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_get(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS),
                           cancellable, done, data);
    });
    SecretService* service = nullptr;
    auto finished = finish_call(call, deadline, [&](GAsyncResult* result, GError** error) {
        service = secret_service_get_finish(result, error);
    });
    if (!finished) return fail(finished.error());
    return service;
}

// The items of our schema for service and user, locked ones included (owned).
Result<GList*> search(SecretService* secrets, const std::string& service, const std::string& user,
                      const Deadline& deadline) {
    GHashTable* attributes = secret_attributes_build(credential_schema(), "service", service.c_str(), "user",
                                                     user.c_str(), nullptr);
    BoundedCall call = run_bounded(deadline, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_search(secrets, credential_schema(), attributes, SECRET_SEARCH_ALL, cancellable, done, data);
    });
    g_hash_table_unref(attributes);
    GList* items = nullptr;
    auto finished = finish_call(call, deadline, [&](GAsyncResult* result, GError** error) {
        items = secret_service_search_finish(secrets, result, error);
    });
    if (!finished) {
        g_list_free_full(items, g_object_unref);
        return fail(finished.error());
    }
    return items;
}

// Unlocks whichever of `objects` (items or collections) are locked, one prompt each: a service
// asked to unlock several at once may fail when its prompt is dismissed. Nothing to do when
// none is locked.
template <class Locked>
Result<void> unlock_locked(SecretService* secrets, GList* objects, Locked is_locked, const Deadline& deadline) {
    for (GList* it = objects; it != nullptr; it = it->next) {
        if (!is_locked(it->data)) continue;
        GList* one = g_list_append(nullptr, it->data);
        Result<void> unlocked = unlock(secrets, one, deadline);
        g_list_free(one);
        if (!unlocked) return unlocked;
    }
    return {};
}

// Whether the service holds an entry for service and user. A locked keyring is never taken for
// a missing entry: entries that are all locked are unlocked first, and with no entry found
// while some collection is locked (it may hold one the search cannot see), the locked
// collections are unlocked and the search asked again.
Result<bool> find_unlocked_entry(const std::string& service, const std::string& user, const Deadline& deadline) {
    auto connected = connect(deadline);
    if (!connected) return fail(connected.error());
    SecretService* secrets = connected.value();
    Result<bool> found = false;
    auto items = search(secrets, service, user, deadline);
    if (items && items.value() == nullptr) {
        GList* collections = secret_service_get_collections(secrets);
        auto unlocked = unlock_locked(secrets, collections,
                                      [](gpointer c) { return secret_collection_get_locked(SECRET_COLLECTION(c)); }, deadline);
        g_list_free_full(collections, g_object_unref);
        if (!unlocked) items = fail(unlocked.error());
        else items = search(secrets, service, user, deadline);
    }
    if (!items) {
        found = fail(items.error());
    } else if (items.value() != nullptr) {
        found = true;
        bool all_locked = true;
        for (GList* it = items.value(); it != nullptr; it = it->next) {
            if (!secret_item_get_locked(SECRET_ITEM(it->data))) all_locked = false;
        }
        if (all_locked) {
            auto unlocked = unlock_locked(secrets, items.value(), [](gpointer) { return true; }, deadline);
            if (!unlocked) found = fail(unlocked.error());
        }
        g_list_free_full(items.value(), g_object_unref);
    }
    g_object_unref(secrets);
    return found;
}

// New items go to the default collection: unlock it first, since a locked one refuses them.
Result<void> unlock_default_collection(const Deadline& deadline) {
    auto connected = connect(deadline);
    if (!connected) return fail(connected.error());
    SecretService* secrets = connected.value();
    BoundedCall call = run_bounded(deadline, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_collection_for_alias(secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, done,
                                    data);
    });
    SecretCollection* collection = nullptr;
    Result<void> unlocked = finish_call(call, deadline, [&](GAsyncResult* result, GError** error) {
        collection = secret_collection_for_alias_finish(result, error);
    });
    // Without a default collection, storing makes one.
    if (unlocked && collection != nullptr && secret_collection_get_locked(collection)) {
        GList* objects = g_list_append(nullptr, collection);
        unlocked = unlock(secrets, objects, deadline);
        g_list_free(objects);
    }
    if (collection != nullptr) g_object_unref(collection);
    g_object_unref(secrets);
    return unlocked;
}

}  // namespace

Result<std::optional<std::string>> SecretServiceCredentials::get(const std::string& service, const std::string& user) {
    const Deadline deadline(bound_);
    auto found = find_unlocked_entry(service, user, deadline);
    if (!found) return fail(found.error());
    if (!found.value()) return std::optional<std::string>{};
    BoundedCall call = run_bounded(deadline, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_lookup(credential_schema(), cancellable, done, data, "service", service.c_str(), "user",
                               user.c_str(), nullptr);
    });
    SecretValue* value = nullptr;
    auto finished = finish_call(call, deadline, [&](GAsyncResult* result, GError** error) {
        value = secret_password_lookup_binary_finish(result, error);
    });
    if (!finished) {
        if (value != nullptr) secret_value_unref(value);
        return fail(finished.error());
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
    const Deadline deadline(bound_);
    if (auto unlocked = unlock_default_collection(deadline); !unlocked) return unlocked;
    // Text stays readable as text in keyring tools; other bytes are stored as bytes.
    bool is_text = g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr) &&
                   secret.find('\0') == std::string::npos;
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          is_text ? "text/plain" : "application/octet-stream");
    // The same name the entry has in the Windows credential manager.
    std::string label = user + "." + service;
    BoundedCall call = run_bounded(deadline, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_store_binary(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, cancellable,
                                     done, data, "service", service.c_str(), "user", user.c_str(), nullptr);
    });
    secret_value_unref(value);
    return finish_call(call, deadline, [&](GAsyncResult* result, GError** error) {
        static_cast<void>(secret_password_store_finish(result, error));
    });
}

Result<void> SecretServiceCredentials::remove(const std::string& service, const std::string& user) {
    const Deadline deadline(bound_);
    auto found = find_unlocked_entry(service, user, deadline);
    if (!found) return fail(found.error());
    if (!found.value()) return fail(std::string(kNoCredentialEntry));
    BoundedCall call = run_bounded(deadline, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_clear(credential_schema(), cancellable, done, data, "service", service.c_str(), "user",
                              user.c_str(), nullptr);
    });
    gboolean removed = FALSE;
    auto finished = finish_call(call, deadline, [&](GAsyncResult* result, GError** error) {
        removed = secret_password_clear_finish(result, error);
    });
    if (!finished) return finished;
    if (!removed) return fail(std::string(kNoCredentialEntry));
    return {};
}

}  // namespace mq::linux_backend
