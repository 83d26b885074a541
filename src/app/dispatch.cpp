#include "app/dispatch.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "app/tray_menu.hpp"
#include "copy_paste/copy_paste.hpp"
#include "focus/focus.hpp"
#include "framework/app.hpp"
#include "framework/command_args.hpp"
#include "llm/llm.hpp"
#include "prompt_window/opener.hpp"
#include "prompt_window/pending_prompt.hpp"
#include "prompts/records.hpp"
#include "shortcuts/commands.hpp"
#include "shortcuts/recording.hpp"
#include "shortcuts/status.hpp"

namespace mq {

namespace {

using Command = void (*)(const CommandInvocation&);

void answer(const CommandInvocation& invocation, const Result<void>& done) {
    done ? invocation.resolve_null() : invocation.reject(done.error());
}

// Reads the arguments in order and answers the first that cannot be read.
#define MQ_READ(variable, expression)                                \
    auto variable = (expression);                                    \
    if (!variable) return invocation.reject(variable.error())

void open_prompt_window(const CommandInvocation& invocation) {
    MQ_READ(context, CommandArgs(invocation).optional_record<PromptContext>("context", read_prompt_context));
    answer(invocation, capture_and_open_prompt(invocation.app(), std::move(context).value()));
}

void stream_llm_command(const CommandInvocation& invocation) {
    CommandArgs args(invocation);
    MQ_READ(api_key, args.string("apiKey"));
    MQ_READ(model, args.string("model"));
    MQ_READ(prompt_template, args.string("promptTemplate"));
    MQ_READ(text, args.string("text"));
    MQ_READ(channel, args.channel("onMessage"));
    auto id = llm::stream_llm(invocation.app()->tasks(), std::move(api_key).value(), std::move(model).value(),
                              std::move(prompt_template).value(), std::move(text).value(), std::move(channel).value());
    invocation.resolve(Json(id));
}

void cancel_llm_command(const CommandInvocation& invocation) {
    MQ_READ(request_id, CommandArgs(invocation).string("requestId"));
    answer(invocation, llm::cancel_llm(request_id.value()));
}

void generate_llm_command(const CommandInvocation& invocation) {
    CommandArgs args(invocation);
    MQ_READ(api_key, args.string("apiKey"));
    MQ_READ(model, args.string("model"));
    MQ_READ(prompt_template, args.string("promptTemplate"));
    MQ_READ(text, args.string("text"));
    MQ_READ(request_id, args.optional_record<std::string>("requestId", read_string));
    auto result = llm::generate_llm(std::move(api_key).value(), std::move(model).value(),
                                    std::move(prompt_template).value(), std::move(text).value(),
                                    invocation.window_label(), std::move(request_id).value());
    if (!result) return invocation.reject(result.error());
    OrderedJson json;
    llm::to_json(json, result.value());
    invocation.resolve(json);
}

void restore_previous_focus_command(const CommandInvocation& invocation) {
    answer(invocation, restore_previous_focus(invocation.app()));
}

void simulate_paste(const CommandInvocation& invocation) { answer(invocation, simulate_paste_command(invocation.app())); }

void update_tray_prompts_command(const CommandInvocation& invocation) {
    MQ_READ(prompts, CommandArgs(invocation).record<std::vector<PromptMenuItem>>("prompts", read_prompt_menu_items));
    answer(invocation, update_tray_prompts(invocation.app(), std::move(prompts).value()));
}

void notification_area_shown(const CommandInvocation& invocation) {
    invocation.resolve(Json(notification_area_shows_icon(invocation.app())));
}

void refresh_all_shortcuts(const CommandInvocation& invocation) {
    answer(invocation, refresh_all_shortcuts_command(invocation.app()));
}

void register_global_shortcut(const CommandInvocation& invocation) {
    MQ_READ(shortcut, CommandArgs(invocation).string("shortcut"));
    answer(invocation, register_global_shortcut_command(invocation.app(), shortcut.value()));
}

void register_prompt_shortcut(const CommandInvocation& invocation) {
    CommandArgs args(invocation);
    MQ_READ(prompt_id, args.string("promptId"));
    MQ_READ(shortcut, args.string("shortcut"));
    MQ_READ(use_selected_text, args.boolean("useSelectedText"));
    answer(invocation, register_prompt_shortcut_command(invocation.app(), prompt_id.value(), shortcut.value(),
                                                        use_selected_text.value()));
}

void unregister_global_shortcut(const CommandInvocation& invocation) {
    answer(invocation, unregister_global_shortcut_command(invocation.app()));
}

void unregister_prompt_shortcut(const CommandInvocation& invocation) {
    MQ_READ(prompt_id, CommandArgs(invocation).string("promptId"));
    answer(invocation, unregister_prompt_shortcut_command(invocation.app(), prompt_id.value()));
}

void unregistered_prompt_shortcuts(const CommandInvocation& invocation) {
    auto ids = unregistered_prompt_shortcuts_command(invocation.app());
    ids ? invocation.resolve(Json(ids.value())) : invocation.reject(ids.error());
}

#undef MQ_READ

constexpr std::array<std::pair<std::string_view, Command>, 14> kTaskCommands{{
    {"open_prompt_window", open_prompt_window},
    {"stream_llm", stream_llm_command},
    {"cancel_llm", cancel_llm_command},
    {"generate_llm", generate_llm_command},
    {"restore_previous_focus", restore_previous_focus_command},
    {"simulate_paste_command", simulate_paste},
    {"update_tray_prompts", update_tray_prompts_command},
    {"notification_area_shown", notification_area_shown},
    {"refresh_all_shortcuts_command", refresh_all_shortcuts},
    {"register_global_shortcut_command", register_global_shortcut},
    {"register_prompt_shortcut_command", register_prompt_shortcut},
    {"unregister_global_shortcut_command", unregister_global_shortcut},
    {"unregister_prompt_shortcut_command", unregister_prompt_shortcut},
    {"unregistered_prompt_shortcuts_command", unregistered_prompt_shortcuts},
}};

void take_pending_prompt_command(const CommandInvocation& invocation) {
    auto pending = take_pending_prompt();
    pending ? invocation.resolve(to_json(*pending)) : invocation.resolve_null();
}

}  // namespace

bool dispatch_command(CommandInvocation invocation) {
    const std::string& name = invocation.name();
    if (name == "take_pending_prompt") {
        take_pending_prompt_command(invocation);
        return true;
    }
    // Run where they arrive, in the order the page sent them, like the focus changes that also
    // end the pause.
    if (name == "pause_shortcuts_command" || name == "resume_shortcuts_command") {
        const AppHandle& app = invocation.app();
        answer(invocation, name == "pause_shortcuts_command" ? pause_shortcuts_command(app) : resume_shortcuts_command(app));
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
