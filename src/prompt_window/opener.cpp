#include "prompt_window/opener.hpp"

#include "base/fatal.hpp"
#include "base/log.hpp"
#include "focus/previous_focus.hpp"
#include "prompt_window/clipboard_capture.hpp"
#include "prompt_window/pending_prompt.hpp"
#include "prompt_window/prompt_window.hpp"
#include "prompts/page.hpp"

namespace mq {

namespace {

constexpr std::chrono::seconds kStartPagesWait{15};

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
    auto captured = take_content(platform, capture);
    if (!captured) return Error{captured.error()};
    // Ends after the window is shown: the user's clipboard is put back off the road to the window.
    const Capture capture_in_progress = std::move(captured).value();
    PendingPrompt pending{context ? context->prompt_id : std::string(), context ? "clipboard" : "manual",
                          capture_in_progress.content()};
    set_pending_prompt(pending);

    // WebKit's web process, shared by both pages, crashes when the prompt window shows while the
    // pages of the start are still loading: an opening then waits for them.
    if (!app->wait_for_start_pages(kStartPagesWait)) print_failure("The pages are slow to load; opening the prompt window anyway");
    auto window = app->window("prompt");
    if (window) {
        print_progress("we found the prompt window!");
    } else {
        print_failure("Prompt window not found, creating it");
        auto created = create_prompt_window(app, kPromptPage);
        if (!created) return Error{created.error()};
        window = created.value();
    }
    // The page hears the request before the window shows, so that it shows the new request in
    // its first frame and a key pressed the moment the window takes the focus finds it armed.
    app->emit("open_prompt", to_json(pending));
    return present_prompt_window(*window, app);
}

}  // namespace mq
