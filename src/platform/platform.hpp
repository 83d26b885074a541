#pragma once
// Everything the program needs from the operating system, as one set of interfaces.
#include <memory>

#include "base/main_loop.hpp"
#include "platform/autostart.hpp"
#include "platform/clipboard.hpp"
#include "platform/credentials.hpp"
#include "platform/desktop.hpp"
#include "platform/foreground.hpp"
#include "platform/hotkeys.hpp"
#include "platform/keyboard.hpp"
#include "platform/single_instance.hpp"
#include "platform/tray.hpp"
#include "platform/window_system.hpp"

namespace mq {

struct Platform {
    std::shared_ptr<MainLoop> loop;
    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<GlobalHotkeys> hotkeys;
    std::shared_ptr<ClipboardText> clipboard;
    std::shared_ptr<KeySynthesizer> keys;
    std::shared_ptr<ForegroundWindows> foreground;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<LaunchAtLogin> autostart;
    std::shared_ptr<SingleInstance> single_instance;
    std::shared_ptr<TrayService> tray;
    std::shared_ptr<Desktop> desktop;
};

}  // namespace mq
