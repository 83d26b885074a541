#include "framework/services/keyring.hpp"

#include "framework/app.hpp"
#include "framework/command_args.hpp"

namespace mq {

namespace {

bool is_utf8(const std::string& text) {
    try {
        (void)Json(text).dump();
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

Result<std::string> read_bytes(const Json& value) {
    if (!value.is_array()) return fail(invalid_type_reason(value, "a sequence of bytes"));
    std::string bytes;
    bytes.reserve(value.size());
    for (const Json& item : value) {
        bool in_range = (item.is_number_unsigned() && item.get<std::uint64_t>() <= 255) ||
                        (item.is_number_integer() && item.get<std::int64_t>() >= 0 && item.get<std::int64_t>() <= 255);
        if (!in_range) return fail(invalid_type_reason(item, "u8"));
        bytes.push_back(static_cast<char>(item.get<int>()));
    }
    return bytes;
}

}  // namespace

Result<void> KeyringService::init(const AppHandle& app) {
    if (!store_) store_ = app->platform().credentials;
    if (!store_) return fail("The keyring service needs a credential store");
    return {};
}

void KeyringService::handle(std::string_view command, const CommandInvocation& invocation) {
    CommandArgs args(invocation);
    auto service = args.string("service");
    if (!service) return invocation.reject(service.error());
    auto user = args.string("user");
    if (!user) return invocation.reject(user.error());

    enum class Op { get_text, get_bytes, set, remove } op;
    std::string secret;
    if (command == "get_password") {
        op = Op::get_text;
    } else if (command == "get_secret") {
        op = Op::get_bytes;
    } else if (command == "set_password") {
        auto password = args.string("password");
        if (!password) return invocation.reject(password.error());
        op = Op::set;
        secret = std::move(password).value();
    } else if (command == "set_secret") {
        auto bytes = args.record<std::string>("secret", read_bytes);
        if (!bytes) return invocation.reject(bytes.error());
        op = Op::set;
        secret = std::move(bytes).value();
    } else if (command == "delete_password" || command == "delete_secret") {
        op = Op::remove;
    } else {
        return invocation.reject("Unknown command plugin:keyring|" + std::string(command));
    }

    invocation.app()->spawn([store = store_, invocation, op, service = service.value(), user = user.value(),
                             secret = std::move(secret)] {
        if (op == Op::set) {
            auto stored = store->set(service, user, secret);
            return stored ? invocation.resolve_null() : invocation.reject(stored.error());
        }
        if (op == Op::remove) {
            auto removed = store->remove(service, user);
            return removed ? invocation.resolve_null() : invocation.reject(removed.error());
        }
        auto found = store->get(service, user);
        if (!found) return invocation.reject(found.error());
        if (!found.value()) return invocation.resolve_null();
        const std::string& value = *found.value();
        if (op == Op::get_bytes) {
            Json bytes = Json::array();
            for (unsigned char byte : value) bytes.push_back(byte);
            return invocation.resolve(bytes);
        }
        if (!is_utf8(value)) return invocation.reject("The stored secret is not valid UTF-8 text");
        invocation.resolve(Json(value));
    });
}

}  // namespace mq
