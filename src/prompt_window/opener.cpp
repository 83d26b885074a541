#include "prompt_window/opener.hpp"

#include <chrono>
#include <mutex>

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

// Held by the opening under way: a press that comes meanwhile is part of it.
std::mutex opening_mutex;

// A press while the prompt window is in front: the window keeps its text and the user's window
// stays the one the answer goes back to. A prompt's press runs that prompt on the text the
// window holds; the universal one only brings the window forward.
Result<void> rerun_in_window(const AppHandle& app, PageWindow& window, const std::optional<PromptContext>& context) {
    print_progress("The prompt window is in front: no capture, the page keeps its text");
    if (context) {
        OrderedJson payload = OrderedJson::object();
        payload["prompt_id"] = context->prompt_id;
        app->emit("rerun_prompt", payload);
    }
    return present_prompt_window(window, app);
}

}  // namespace

Result<void> capture_and_open_prompt(const AppHandle& app, std::optional<PromptContext> context) {
    const Platform& platform = app->platform();
    if (!platform.clipboard) fatal("the clipboard service is not registered");
    std::unique_lock opening(opening_mutex, std::try_to_lock);
    if (!opening) {
        print_progress("An opening is under way; this press is part of it");
        return {};
    }

    const auto foreground = platform.foreground->current();
    auto window = app->window("prompt");
    if (window && foreground && window->native_handle() == *foreground) return rerun_in_window(app, *window, context);
    if (auto previous = app->state<PreviousFocus>()) previous->set(foreground);

    const bool capture = context ? context->use_selected_text : true;
    // Looked up anew: the window may be created below.
    auto prompt_shown = [weak = std::weak_ptr(app)] {
        const auto alive = weak.lock();
        const auto prompt = alive ? alive->window("prompt") : std::shared_ptr<PageWindow>();
        return prompt && prompt->is_visible();
    };
    auto captured = take_content(platform, capture, foreground, prompt_shown);
    if (!captured) return Error{captured.error()};
    // Ends after the window is shown: the user's clipboard is put back off the road to the window.
    const Capture capture_in_progress = std::move(captured).value();
    PendingPrompt pending{context ? context->prompt_id : std::string(), context ? "clipboard" : "manual",
                          capture_in_progress.content()};
    switch (capture_in_progress.withheld()) {
        case Capture::Withheld::Nothing: break;
        case Capture::Withheld::Secret:
            // Nothing to run the prompt on: the input view shows why it is empty.
            pending.source = "manual";
            pending.notice = kSecretClipboardText;
            break;
        case Capture::Withheld::TooLarge: pending.error = kContentTooLargeText; break;
    }
    set_pending_prompt(pending);

    // WebKit's web process, shared by both pages, crashes when the prompt window shows while the
    // pages of the start are still loading: an opening then waits for them.
    if (!app->wait_for_start_pages(kStartPagesWait)) print_failure("Failed to see the pages of the start load in time: opening the prompt window anyway");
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
