#include "platform/fake/fake_credentials.hpp"

namespace mq::fake {

Result<std::optional<std::string>> FakeCredentials::get(const std::string& service, const std::string& user) {
    std::lock_guard lock(mutex_);
    calls_.push_back({"get", service, user});
    if (failure_) return fail(*failure_);
    auto it = entries_.find({service, user});
    if (it == entries_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
}

Result<void> FakeCredentials::set(const std::string& service, const std::string& user, const std::string& secret) {
    std::lock_guard lock(mutex_);
    calls_.push_back({"set", service, user});
    if (failure_) return fail(*failure_);
    entries_[{service, user}] = secret;
    return {};
}

Result<void> FakeCredentials::remove(const std::string& service, const std::string& user) {
    std::lock_guard lock(mutex_);
    calls_.push_back({"remove", service, user});
    if (failure_) return fail(*failure_);
    if (entries_.erase({service, user}) == 0) return fail(std::string(kNoCredentialEntry));
    return {};
}

void FakeCredentials::fail_with(std::string error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

void FakeCredentials::clear_failure() {
    std::lock_guard lock(mutex_);
    failure_.reset();
}

std::optional<std::string> FakeCredentials::peek(const std::string& service, const std::string& user) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({service, user});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::vector<FakeCredentials::Call> FakeCredentials::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace mq::fake
