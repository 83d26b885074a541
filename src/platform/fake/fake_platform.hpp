#pragma once
// The whole scripted platform, with typed handles to every double for the test to drive.
#include <filesystem>
#include <memory>

#include "platform/fake/fake_clipboard.hpp"
#include "platform/fake/fake_credentials.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "platform/fake/fake_foreground.hpp"
#include "platform/fake/fake_hotkeys.hpp"
#include "platform/fake/fake_keys.hpp"
#include "platform/fake/fake_main_loop.hpp"
#include "platform/fake/fake_windows.hpp"
#include "platform/platform.hpp"

namespace mq::fake {

struct FakePlatform {
    std::shared_ptr<FakeMainLoop> loop = std::make_shared<FakeMainLoop>();
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<FakeHotkeys> hotkeys = std::make_shared<FakeHotkeys>(loop);
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
    std::shared_ptr<FakeForeground> foreground = std::make_shared<FakeForeground>();
    std::shared_ptr<FakeCredentials> credentials = std::make_shared<FakeCredentials>();
    std::shared_ptr<FakeDesktop> desktop;
    std::shared_ptr<FakeAutostart> autostart;  // of the desktop's program, so declared after it
    std::shared_ptr<FakeSingleInstance> single_instance = std::make_shared<FakeSingleInstance>();
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>(loop);

    // `root` holds the data folder ("data/<identifier>") and the resources ("resources/").
    explicit FakePlatform(const std::filesystem::path& root)
        : desktop(std::make_shared<FakeDesktop>(root)), autostart(std::make_shared<FakeAutostart>(desktop)) {}

    Platform platform() const {
        return Platform{loop, windows, hotkeys, clipboard, keys, foreground, credentials, autostart, single_instance, tray,
                        desktop};
    }
};

}  // namespace mq::fake
