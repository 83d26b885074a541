#pragma once
// Builds page windows. The framework supplies what a window's page needs from it: the page
// protocol, the bridge's message handler, the start-of-document script and the window events.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/navigation_request.hpp"
#include "base/page_window.hpp"
#include "base/result.hpp"
#include "base/window_config.hpp"

namespace mq {

struct ServedAsset {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
    std::string content_security_policy;  // sent as the header of that name when not empty
};

// What a window's page needs from the framework. The backend forwards what the view reports;
// the framework decides what may reach the bridge and where the view may go.
struct PageHost {
    // Start-of-document script injected into every page of our scheme.
    std::string init_script;
    // Start-of-document script injected into every frame, sub-frames included.
    std::string frame_script;
    // Answers a request of our asset scheme by its path ("/index.html", "/assets/x.js").
    std::function<std::optional<ServedAsset>(std::string_view path)> serve;
    // A bridge message from the page of window `label` showing `page_uri`; both come from the
    // web view, whatever the page claims.
    std::function<void(const std::string& label, std::string_view page_uri, const std::string& message)> on_message;
    std::function<void(PageWindow& window, WindowEvent& event)> on_event;
    // Whether the view makes the navigation (with none set it refuses all). The host itself hands
    // a refused one that belongs in the user's browser to the opener.
    std::function<bool(const NavigationRequest& request)> allow_navigation;
};

struct Monitor {
    std::string name;
    Position position;
    Size size;
    Position work_position;  // the part not taken by panels and docks
    Size work_size;
    double scale_factor = 1.0;
};

// An icon's pixels: 8-bit RGBA, rows from the top. Not copied: the bytes outlive the windows.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The icon that every window without one of its own shows. Call on the event-loop thread.
    virtual void set_default_icon(const IconPixels& icon) = 0;
    // The monitors, the primary one first; waits for the event loop.
    virtual std::vector<Monitor> monitors() const = 0;
    virtual Position cursor_position() const = 0;
    // Call on the event-loop thread.
    virtual Result<std::shared_ptr<PageWindow>> create_window(const WindowConfig& config,
                                                              std::shared_ptr<const PageHost> host) = 0;
};

}  // namespace mq
