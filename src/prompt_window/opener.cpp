#include "prompt_window/opener.hpp"

#include <cstdio>

#include "app/pending_prompt.hpp"
#include "focus/previous_focus.hpp"
#include "framework/fatal.hpp"
#include "prompt_window/clipboard_capture.hpp"
#include "prompt_window/prompt_window.hpp"

namespace mq {

namespace {

constexpr const char* kPromptPage = "prompt.html";

void remember_focus(const AppHandle& app) {
    auto foreground = app->platform().foreground->current();
    if (auto previous = app->state<PreviousFocus>()) previous->set(foreground);
}

}  // namespace

Result<void> capture_and_open_prompt(const AppHandle& app, std::optional<PromptContext> context) {
    const Platform& platform = app->platform();
    if (!platform.clipboard) fatal("the clipboard service is not registered");
    remember_focus(app);

    const bool capture = context ? context->use_selected_text : true;
    auto content = take_content(platform, capture);
    if (!content) return Error{content.error()};
    PendingPrompt pending{context ? context->prompt_id : std::string(), context ? "clipboard" : "manual",
                          std::move(content).value()};
    set_pending_prompt(pending);

    auto window = app->window("prompt");
    if (window) {
        std::puts("we found the prompt window!");
        std::fflush(stdout);
    } else {
        std::fputs("Prompt window not found, creating it\n", stderr);
        auto created = create_prompt_window(app, kPromptPage);
        if (!created) return Error{created.error()};
        window = created.value();
    }
    if (auto shown = present_prompt_window(*window, app); !shown) return shown;
    app->emit("open_prompt", to_json(pending));
    return {};
}

}  // namespace mq
