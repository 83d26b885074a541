#pragma once
// An in-memory credential store that records every call (without the secrets) and can be
// told to fail.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/credentials.hpp"

namespace mq::fake {

class FakeCredentials final : public CredentialStore {
public:
    struct Call {
        std::string operation;  // "get", "set" or "remove"
        std::string service;
        std::string user;
        bool operator==(const Call&) const = default;
    };

    Result<std::optional<std::string>> get(const std::string& service, const std::string& user) override;
    Result<void> set(const std::string& service, const std::string& user, const std::string& secret) override;
    Result<void> remove(const std::string& service, const std::string& user) override;

    // Every later call fails with `error` until clear_failure().
    void fail_with(std::string error);
    void clear_failure();
    // The secret held for service and user, without recording a call.
    std::optional<std::string> peek(const std::string& service, const std::string& user) const;
    std::vector<Call> calls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    std::optional<std::string> failure_;
    std::vector<Call> calls_;
};

}  // namespace mq::fake
