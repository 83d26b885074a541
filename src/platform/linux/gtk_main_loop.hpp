#pragma once
// The GTK event loop as the program's main loop. Construct it on the main thread: it
// initialises GTK and remembers that thread.
#include <thread>

#include "base/main_loop.hpp"

namespace mq::linux_backend {

class GtkMainLoop final : public MainLoop {
public:
    GtkMainLoop();
    void post(std::function<void()> work) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
    int run() override;
    void quit(int exit_code) override;

private:
    std::thread::id main_thread_;
    int exit_code_ = 0;
};

}  // namespace mq::linux_backend
