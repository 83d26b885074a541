#include "app/dispatch.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "framework/app.hpp"
#include "framework/command_args.hpp"

namespace mq {

namespace {

using Command = void (*)(const CommandInvocation&);

void not_available(const CommandInvocation& invocation) {
    invocation.reject(invocation.name() + " is not available yet");
}

constexpr std::array<std::pair<std::string_view, Command>, 12> kTaskCommands{{
    {"open_prompt_window", not_available},
    {"stream_llm", not_available},
    {"cancel_llm", not_available},
    {"generate_llm", not_available},
    {"restore_previous_focus", not_available},
    {"simulate_paste_command", not_available},
    {"update_tray_prompts", not_available},
    {"refresh_all_shortcuts_command", not_available},
    {"register_global_shortcut_command", not_available},
    {"register_prompt_shortcut_command", not_available},
    {"unregister_global_shortcut_command", not_available},
    {"unregister_prompt_shortcut_command", not_available},
}};

void take_pending_prompt_command(const CommandInvocation& invocation) { invocation.resolve_null(); }

}  // namespace

bool dispatch_command(CommandInvocation invocation) {
    const std::string& name = invocation.name();
    if (name == "take_pending_prompt") {
        take_pending_prompt_command(invocation);
        return true;
    }
    for (const auto& [command_name, run] : kTaskCommands) {
        if (name != command_name) continue;
        AppHandle app = invocation.app();
        app->spawn([run = run, invocation = std::move(invocation)] { run(invocation); });
        return true;
    }
    return false;
}

}  // namespace mq
