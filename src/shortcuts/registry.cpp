#include "shortcuts/registry.hpp"

#include <cstdint>

#include "framework/services/store.hpp"
#include "prompts/stored.hpp"
#include "shortcuts/output.hpp"

namespace mq {

namespace {

constexpr const char* kGlobalShortcutFile = "global-shortcut.json";

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `at`, advancing `at`; none for a malformed sequence.
std::optional<std::uint32_t> next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    at += length;
    return value;
}

Result<std::shared_ptr<JsonStore>> open_store(const AppHandle& app, const char* file) {
    auto* stores = app->service_as<StoreService>("store");
    if (stores == nullptr) return fail("the store service is not registered");
    return stores->open(file);
}

}  // namespace

void RefreshActivity::begin() {
    std::lock_guard lock(mutex_);
    ++running_;
}

void RefreshActivity::end() {
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    idle_.notify_all();
}

void RefreshActivity::when_idle(std::chrono::milliseconds bound, const std::function<void()>& read) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, bound, [&] { return running_ == 0; });
    read();
}

bool is_blank(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        auto c = next_code_point(text, at);
        if (!c || !is_white_space(*c)) return false;
    }
    return true;
}

std::optional<std::string> load_global_shortcut(const AppHandle& app) {
    auto store = open_store(app, kGlobalShortcutFile);
    if (!store) {
        print_failure("Failed to load global shortcut store: " + store.error());
        return std::nullopt;
    }
    auto value = store.value()->get("shortcut");
    if (!value || !value->is_string()) return std::nullopt;
    auto text = value->get<std::string>();
    if (is_blank(text)) return std::nullopt;
    return text;
}

PromptShortcutMap load_prompt_shortcuts(const AppHandle& app) {
    PromptShortcutMap shortcuts;
    for (auto& prompt : load_stored_prompts(app)) {
        if (!prompt.shortcut || is_blank(*prompt.shortcut)) continue;
        shortcuts.insert_or_assign(std::move(prompt.id),
                                   PromptShortcut{std::move(*prompt.shortcut), prompt.use_selected_text, false});
    }
    return shortcuts;
}

}  // namespace mq
