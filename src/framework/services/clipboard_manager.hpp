#pragma once
// The clipboard service the pages reach as "plugin:clipboard-manager|<command>":
//   read_text  {}      -> the clipboard's text; fails when it holds no text
//   write_text {text}  -> null
// Both run as tasks: the clipboard may take a while to answer.
#include <memory>

#include "framework/service.hpp"
#include "platform/clipboard.hpp"

namespace mq {

class ClipboardManagerService final : public Service {
public:
    // Without a clipboard, init takes the platform's.
    explicit ClipboardManagerService(std::shared_ptr<ClipboardText> clipboard = nullptr)
        : clipboard_(std::move(clipboard)) {}

    std::string_view id() const override { return "clipboard-manager"; }
    Result<void> init(const AppHandle& app) override;
    void handle(std::string_view command, const CommandInvocation& invocation) override;

private:
    std::shared_ptr<ClipboardText> clipboard_;
};

}  // namespace mq
