#pragma once
// The credential-store service: secrets addressed by service and user name, kept in the
// system's credential store (on Linux the Secret Service, under this program's own schema, so
// pages never reach other applications' secrets).
//
// Commands, "plugin:keyring|<command>":
//   get_password    {service, user}            -> text, or null when there is no entry
//   set_password    {service, user, password}  -> null
//   delete_password {service, user}            -> null; fails when there is no entry
//   get_secret      {service, user}            -> [byte, ...], or null when there is no entry
//   set_secret      {service, user, secret: [byte, ...]} -> null
//   delete_secret   {service, user}            -> null; fails when there is no entry
// get_password fails for a stored secret that is not UTF-8 text. Failures reject with the
// credential store's text ("No matching entry found in secure storage" for a missing entry; a
// text beginning "The keyring is locked" when the user did not unlock it when asked).
// Every call runs as a task: the store may block while a locked keyring asks for its password.
// Secrets are never written to any log.
#include <memory>

#include "framework/service.hpp"
#include "platform/credentials.hpp"

namespace mq {

class KeyringService final : public Service {
public:
    // Without a store, init takes the platform's.
    explicit KeyringService(std::shared_ptr<CredentialStore> store = nullptr) : store_(std::move(store)) {}

    std::string_view id() const override { return "keyring"; }
    Result<void> init(const AppHandle& app) override;
    void handle(std::string_view command, const CommandInvocation& invocation) override;

private:
    std::shared_ptr<CredentialStore> store_;
};

}  // namespace mq
