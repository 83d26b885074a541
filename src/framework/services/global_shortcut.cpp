#include "framework/services/global_shortcut.hpp"

#include <string>
#include <utility>
#include <vector>

#include "framework/app.hpp"
#include "framework/command_args.hpp"
#include "platform/accelerator.hpp"

namespace mq {

namespace {

Result<std::vector<std::string>> read_texts(const Json& value) {
    return read_sequence<std::string>(value, "a sequence", read_string);
}

struct Parsed {
    std::string text;
    KeyCombo combo;
};

Result<std::vector<Parsed>> parse_all(const std::vector<std::string>& texts) {
    std::vector<Parsed> parsed;
    for (const auto& text : texts) {
        auto combo = parse_accelerator(text);
        if (!combo) return Error{combo.error()};
        parsed.push_back({text, std::move(combo).value()});
    }
    return parsed;
}

OrderedJson trigger_message(const std::string& shortcut, const char* state) {
    OrderedJson message = OrderedJson::object();
    message["shortcut"] = shortcut;
    message["state"] = state;
    return message;
}

}  // namespace

Result<void> GlobalShortcutService::init(const AppHandle& app) {
    if (!hotkeys_) hotkeys_ = app->platform().hotkeys;
    if (!hotkeys_) return fail("The global-shortcut service needs the platform's hotkeys");
    return {};
}

void GlobalShortcutService::handle(std::string_view command, const CommandInvocation& invocation) {
    if (command == "register") return register_shortcuts(invocation);
    if (command == "unregister") return unregister_shortcuts(invocation);
    if (command == "is_registered") return is_registered(invocation);
    invocation.reject("Unknown command plugin:global-shortcut|" + std::string(command));
}

void GlobalShortcutService::register_shortcuts(const CommandInvocation& invocation) {
    CommandArgs args(invocation);
    auto texts = args.record<std::vector<std::string>>("shortcuts", read_texts);
    if (!texts) return invocation.reject(texts.error());
    auto channel = args.channel("handler");
    if (!channel) return invocation.reject(channel.error());
    auto parsed = parse_all(texts.value());
    if (!parsed) return invocation.reject(parsed.error());

    std::lock_guard lock(mutex_);
    std::vector<KeyCombo> done;
    for (const auto& [text, combo] : parsed.value()) {
        const PageChannel& handler = channel.value();
        auto registered = hotkeys_->register_hotkey(
            combo, [handler, shortcut = text] { handler.send(trigger_message(shortcut, "Pressed")); },
            [handler, shortcut = text] { handler.send(trigger_message(shortcut, "Released")); });
        if (!registered) {
            for (const auto& undo : done) {
                (void)hotkeys_->unregister_hotkey(undo);
                own_.erase(undo);
            }
            return invocation.reject(registered.error());
        }
        done.push_back(combo);
        own_.insert(combo);
    }
    invocation.resolve_null();
}

void GlobalShortcutService::unregister_shortcuts(const CommandInvocation& invocation) {
    auto texts = CommandArgs(invocation).record<std::vector<std::string>>("shortcuts", read_texts);
    if (!texts) return invocation.reject(texts.error());
    auto parsed = parse_all(texts.value());
    if (!parsed) return invocation.reject(parsed.error());

    std::lock_guard lock(mutex_);
    for (const auto& [text, combo] : parsed.value()) {
        if (!own_.contains(combo)) return invocation.reject(text + " was not registered by a page");
        if (auto unregistered = hotkeys_->unregister_hotkey(combo); !unregistered) {
            return invocation.reject(unregistered.error());
        }
        own_.erase(combo);
    }
    invocation.resolve_null();
}

void GlobalShortcutService::is_registered(const CommandInvocation& invocation) {
    auto text = CommandArgs(invocation).string("shortcut");
    if (!text) return invocation.reject(text.error());
    auto combo = parse_accelerator(text.value());
    if (!combo) return invocation.reject(combo.error());
    invocation.resolve(Json(hotkeys_->is_registered(combo.value())));
}

}  // namespace mq
