#pragma once
// Page windows on GTK3 + WebKitGTK: one GtkWindow holding one WebKitWebView each, all sharing one
// web context whose data lives in the application's data folder, and one web process.
#include <filesystem>
#include <memory>

#include "base/main_loop.hpp"
#include "platform/linux/heap_return.hpp"
#include "platform/window_system.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace mq::linux_backend {

// Has every web view run its scripts without the script engine's compilers. Call before any
// thread starts: it sets the environment.
void use_script_interpreter();

class WebKitWindowSystem final : public WindowSystem {
public:
    WebKitWindowSystem(std::shared_ptr<MainLoop> loop, std::filesystem::path data_dir);
    Result<std::shared_ptr<PageWindow>> create_window(const WindowConfig& config,
                                                      std::shared_ptr<const PageHost> host) override;
    std::vector<Monitor> monitors() const override;
    Position cursor_position() const override;
    void set_default_icon(const IconPixels& icon) override;

private:
    WebKitWebContext* context();

    std::shared_ptr<MainLoop> loop_;
    std::filesystem::path data_dir_;
    WebKitWebContext* context_ = nullptr;
    bool accelerate_ = false;
    // One wait before the free heap goes back, for all the windows.
    std::shared_ptr<HeapReturn> heap_;
    // The first page's view, which later views are related to; cleared if it goes.
    WebKitWebView* first_view_ = nullptr;
};

}  // namespace mq::linux_backend
