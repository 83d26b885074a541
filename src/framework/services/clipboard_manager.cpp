#include "framework/services/clipboard_manager.hpp"

#include "framework/app.hpp"
#include "framework/command_args.hpp"

namespace mq {

Result<void> ClipboardManagerService::init(const AppHandle& app) {
    if (!clipboard_) clipboard_ = app->platform().clipboard;
    if (!clipboard_) return fail("The clipboard service needs the platform's clipboard");
    return {};
}

void ClipboardManagerService::handle(std::string_view command, const CommandInvocation& invocation) {
    if (command == "read_text") {
        invocation.app()->spawn([clipboard = clipboard_, invocation] {
            auto text = clipboard->read_text();
            text ? invocation.resolve(Json(text.value())) : invocation.reject(text.error());
        });
        return;
    }
    if (command == "write_text") {
        auto text = CommandArgs(invocation).string("text");
        if (!text) return invocation.reject(text.error());
        invocation.app()->spawn([clipboard = clipboard_, invocation, text = std::move(text).value()] {
            auto written = clipboard->write_text(text);
            written ? invocation.resolve_null() : invocation.reject(written.error());
        });
        return;
    }
    invocation.reject("Unknown command plugin:clipboard-manager|" + std::string(command));
}

}  // namespace mq
