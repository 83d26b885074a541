#pragma once
// Helpers for tests on a real X display: the GTK loop turned by the test's main thread, work on
// worker threads while it turns, and child processes with bounded waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/linux/gtk_main_loop.hpp"
#include "time_scale.hpp"

struct _XDisplay;
typedef struct _GtkWidget GtkWidget;

namespace mq::desktop_test {

using namespace std::chrono_literals;

// The one GTK loop of the test program; the test's main thread is its event-loop thread.
std::shared_ptr<linux_backend::GtkMainLoop> loop();

// Turns the loop until `done` answers true or `limit` (scaled by MQ_TEST_TIME_SCALE) has passed;
// answers `done()`. Every bound below goes through it.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);

// Lets the X server process everything sent so far and handles the events it produced.
void settle();

// Runs `work` on a worker thread while the main thread turns the loop (the backends marshal
// their X calls to it). Fails the test when the work does not end within `limit`.
template <class F>
auto on_worker(F work, std::chrono::milliseconds limit = 10s) -> decltype(work()) {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    const bool finished = pump_until([&] { return result.wait_for(0s) == std::future_status::ready; }, limit);
    if (!finished) {
        ADD_FAILURE() << "worker did not finish in time";
        std::abort();  // the detached worker still refers to the test's state
    }
    return result.get();
}

// A child process; its end is awaited with a bound.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Waits (turning the loop) until the child ends; answers its exit status or -1 on time-out.
    int wait(std::chrono::milliseconds limit = 5s);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A small text application of this test program: one window with one entry, which has the
// focus. A selection made in it is its PRIMARY selection.
class EntryWindow {
public:
    explicit EntryWindow(const char* text);
    ~EntryWindow();
    EntryWindow(const EntryWindow&) = delete;
    EntryWindow& operator=(const EntryWindow&) = delete;

    bool focused() const { return focused_; }
    void select(int start, int end);
    std::string text() const;
    std::uint64_t xid() const;

private:
    GtkWidget* window_ = nullptr;
    GtkWidget* entry_ = nullptr;
    bool focused_ = false;
};

// Runs a tool to its end (turning the loop meanwhile) and answers its exit status.
int run_tool(const std::vector<std::string>& argv);
// Runs a tool to its end and answers what it wrote to standard output (empty when it failed or
// did not end within `limit`).
std::string tool_output(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 30s);

// The X helper of the end-to-end harness, built beside the program.
std::string xtool();

// Another process holding PRIMARY with `text`, from a window that claims the process id and
// client leader of window `claimed` (as any client can). Ends with the object.
class SpoofingOwner {
public:
    SpoofingOwner(const std::string& text, std::uint64_t claimed);
    bool owns() const { return owns_; }

private:
    Child child_;
    bool owns_ = false;
};

// A window manager that keeps _NET_ACTIVE_WINDOW runs on the display now.
bool window_manager_running();

// Another X client that owns the clipboard and never answers a request for it. `leave()` (or
// the end of the object) closes its connection, and the clipboard has no owner again.
class SilentClipboardOwner {
public:
    SilentClipboardOwner();
    ~SilentClipboardOwner() { leave(); }
    SilentClipboardOwner(const SilentClipboardOwner&) = delete;
    SilentClipboardOwner& operator=(const SilentClipboardOwner&) = delete;
    bool owns() const { return display_ != nullptr; }
    void leave();

private:
    ::_XDisplay* display_ = nullptr;
};

}  // namespace mq::desktop_test
