#pragma once
// The global-shortcut service the pages reach as "plugin:global-shortcut|<command>":
//   register       {shortcuts: [text], handler: channel} -> null; every press and release is
//                    sent to the channel as {shortcut, state: "Pressed" | "Released"}, with the
//                    text the page gave
//   unregister     {shortcuts: [text]}  -> null
//   is_registered  {shortcut}           -> bool, whether this program holds the combination
// The texts are accelerator texts (platform/accelerator.hpp). Every text is parsed before
// anything changes; a refused registration undoes the others of the same call. Pages unregister
// only what they registered here, so they cannot take away the program's own shortcuts.
#include <memory>
#include <mutex>
#include <set>

#include "framework/service.hpp"
#include "platform/hotkeys.hpp"

namespace mq {

class GlobalShortcutService final : public Service {
public:
    // Without hotkeys, init takes the platform's.
    explicit GlobalShortcutService(std::shared_ptr<GlobalHotkeys> hotkeys = nullptr) : hotkeys_(std::move(hotkeys)) {}

    std::string_view id() const override { return "global-shortcut"; }
    Result<void> init(const AppHandle& app) override;
    void handle(std::string_view command, const CommandInvocation& invocation) override;

private:
    void register_shortcuts(const CommandInvocation& invocation);
    void unregister_shortcuts(const CommandInvocation& invocation);
    void is_registered(const CommandInvocation& invocation);

    std::shared_ptr<GlobalHotkeys> hotkeys_;
    std::mutex mutex_;
    std::set<KeyCombo> own_;  // registered through this service
};

}  // namespace mq
