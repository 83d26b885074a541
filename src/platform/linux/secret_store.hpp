#pragma once
// The credential store over the Secret Service (libsecret). Entries carry this program's own
// schema, "com.tenbrooke.marrow-quill.Credential", with the string attributes "service" and
// "user"; lookups and deletions match the schema too, so other applications' items are never
// reached. Without a Secret Service on the session bus every call fails with a text saying
// so: there is no fallback that would keep secrets in a plain file.
//
// A locked keyring is unlocked first (the entry's items for reading and deleting, the default
// collection for saving): the Secret Service shows its password prompt and the call waits for
// the user. A refused or dismissed prompt fails the call with a text beginning
// kCredentialStoreLocked, never as a missing entry; so does a prompt nobody answers (or none
// could be shown) within the call's bound. Each call runs on its own main context, all its
// steps within one bound: when the service has not answered by then, the call is cancelled
// (which dismisses the prompt) and fails.
#include <chrono>

#include "platform/credentials.hpp"

namespace mq::linux_backend {

class SecretServiceCredentials final : public CredentialStore {
public:
    explicit SecretServiceCredentials(std::chrono::milliseconds bound = kCredentialWaitLimit) : bound_(bound) {}

    Result<std::optional<std::string>> get(const std::string& service, const std::string& user) override;
    Result<void> set(const std::string& service, const std::string& user, const std::string& secret) override;
    Result<void> remove(const std::string& service, const std::string& user) override;

private:
    std::chrono::milliseconds bound_;
};

inline constexpr const char* kCredentialSchemaName = "com.tenbrooke.marrow-quill.Credential";

}  // namespace mq::linux_backend
