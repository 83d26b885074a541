#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mq {

// Secrets by service and user name, in the system's credential store. A secret is a byte
// string; text is stored as its UTF-8 bytes. Calls may block (a locked keyring can ask the
// user for its password), so call them off the event-loop thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Nothing when there is no entry for service and user.
    virtual Result<std::optional<std::string>> get(const std::string& service, const std::string& user) = 0;
    virtual Result<void> set(const std::string& service, const std::string& user, const std::string& secret) = 0;
    // Fails with kNoCredentialEntry when there is no entry.
    virtual Result<void> remove(const std::string& service, const std::string& user) = 0;
};

// The longest one call waits, its unlock prompt included: the user may be typing the password.
inline constexpr std::chrono::minutes kCredentialWaitLimit{2};

inline constexpr std::string_view kNoCredentialEntry = "No matching entry found in secure storage";
// How every failure for a locked store begins: the user was asked to unlock it and did not.
// The pages tell it apart from a missing entry by this text.
inline constexpr std::string_view kCredentialStoreLocked = "The keyring is locked";

}  // namespace mq
