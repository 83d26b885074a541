#include "prompt_window/opener.hpp"

#include <cstdio>
#include <mutex>
#include <thread>

#include "accessibility/accessibility.hpp"
#include "app/pending_prompt.hpp"
#include "copy_paste/copy_paste.hpp"
#include "focus/previous_focus.hpp"
#include "framework/fatal.hpp"
#include "prompt_window/prompt_window.hpp"

namespace mq {

namespace {

constexpr const char* kPromptPage = "prompt.html";

void remember_focus(const AppHandle& app) {
    auto foreground = app->platform().foreground->current();
    if (auto previous = app->state<PreviousFocus>()) previous->set(foreground);
}

// Polls the clipboard for a text that is new and not empty.
std::optional<std::string> wait_for_new_clipboard_text(ClipboardText& clipboard, const std::optional<std::string>& earlier) {
    for (int attempt = 0; attempt < kClipboardTries; ++attempt) {
        std::this_thread::sleep_for(kClipboardPollDelay);
        auto text = clipboard.read_text();
        if (text && !text.value().empty() && (!earlier || text.value() != *earlier)) return std::move(text).value();
    }
    return std::nullopt;
}

// Captures run one at a time: otherwise a second opening would read the first one's captured text
// as the user's clipboard and write that back, and the user's own clipboard text would be lost.
std::mutex capture_mutex;

// The opening's content: the clipboard text, or the selection copied with a simulated keystroke,
// after which the user's earlier clipboard text is put back.
Result<std::string> take_content(const Platform& platform, bool capture) {
    std::lock_guard serialised(capture_mutex);
    std::optional<std::string> earlier;
    if (auto text = platform.clipboard->read_text()) earlier = std::move(text).value();
    std::string content = earlier.value_or("");
    if (!capture) return content;

    await_input_permission();
    if (auto copied = simulate_copy(*platform.keys); !copied) return Error{copied.error()};
    if (auto captured = wait_for_new_clipboard_text(*platform.clipboard, earlier)) {
        content = std::move(*captured);
    } else {
        std::puts("Timeout waiting for clipboard update, using old clipboard");
        std::fflush(stdout);
    }
    if (earlier && content != *earlier) {
        std::this_thread::sleep_for(kClipboardRestoreDelay);
        (void)platform.clipboard->write_text(*earlier);
    }
    return content;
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
