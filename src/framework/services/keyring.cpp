#include "framework/services/keyring.hpp"

#include <functional>
#include <map>

#include "framework/app.hpp"
#include "framework/command_args.hpp"
#include "text/text.hpp"

namespace mq {

namespace {

Result<std::uint8_t> read_byte(const Json& value) {
    auto byte = read_whole_number(value, 255, "u8");
    if (!byte) return Error{byte.error()};
    return static_cast<std::uint8_t>(byte.value());
}

Result<std::string> read_bytes(const Json& value) {
    auto bytes = read_sequence<std::uint8_t>(value, "a sequence of bytes", read_byte);
    if (!bytes) return Error{bytes.error()};
    return std::string(bytes.value().begin(), bytes.value().end());
}

// What a command does with the entry of `service` and `user`, run as a task; answers its value.
using Work = std::function<Result<Json>(CredentialStore& store, const std::string& service, const std::string& user)>;
// Reads a command's own arguments, the ones beyond service and user, into its work.
using Command = Result<Work> (*)(const CommandArgs& args);

Result<Json> answer_done(const Result<void>& done) {
    if (!done) return Error{done.error()};
    return Json();
}

Work store_secret(std::string secret) {
    return [secret = std::move(secret)](CredentialStore& store, const std::string& service, const std::string& user) {
        return answer_done(store.set(service, user, secret));
    };
}

Result<Work> get_password(const CommandArgs&) {
    return Work{[](CredentialStore& store, const std::string& service, const std::string& user) -> Result<Json> {
        auto found = store.get(service, user);
        if (!found) return Error{found.error()};
        if (!found.value()) return Json();
        if (!text::is_valid_utf8(*found.value())) return fail("The stored secret is not valid UTF-8 text");
        return Json(*found.value());
    }};
}

Result<Work> get_secret(const CommandArgs&) {
    return Work{[](CredentialStore& store, const std::string& service, const std::string& user) -> Result<Json> {
        auto found = store.get(service, user);
        if (!found) return Error{found.error()};
        if (!found.value()) return Json();
        Json bytes = Json::array();
        for (unsigned char byte : *found.value()) bytes.push_back(byte);
        return bytes;
    }};
}

Result<Work> set_password(const CommandArgs& args) {
    auto password = args.string("password");
    if (!password) return Error{password.error()};
    return store_secret(std::move(password).value());
}

Result<Work> set_secret(const CommandArgs& args) {
    auto bytes = args.record<std::string>("secret", read_bytes);
    if (!bytes) return Error{bytes.error()};
    return store_secret(std::move(bytes).value());
}

Result<Work> remove_entry(const CommandArgs&) {
    return Work{[](CredentialStore& store, const std::string& service, const std::string& user) {
        return answer_done(store.remove(service, user));
    }};
}

const std::map<std::string, Command, std::less<>>& commands() {
    static const std::map<std::string, Command, std::less<>> table{
        {"get_password", get_password},       {"get_secret", get_secret},
        {"set_password", set_password},       {"set_secret", set_secret},
        {"delete_password", remove_entry},    {"delete_secret", remove_entry},
    };
    return table;
}

}  // namespace

Result<void> KeyringService::init(const AppHandle& app) {
    if (!store_) store_ = app->platform().credentials;
    if (!store_) return fail("The keyring service needs a credential store");
    return {};
}

void KeyringService::handle(std::string_view command, const CommandInvocation& invocation) {
    auto found = commands().find(command);
    if (found == commands().end()) return invocation.reject("Unknown command plugin:keyring|" + std::string(command));
    CommandArgs args(invocation);
    auto service = args.string("service");
    if (!service) return invocation.reject(service.error());
    auto user = args.string("user");
    if (!user) return invocation.reject(user.error());
    auto work = found->second(args);
    if (!work) return invocation.reject(work.error());

    invocation.app()->spawn([store = store_, invocation, work = std::move(work).value(), service = service.value(),
                             user = user.value()] {
        auto answer = work(*store, service, user);
        answer ? invocation.resolve(answer.value()) : invocation.reject(answer.error());
    });
}

}  // namespace mq
