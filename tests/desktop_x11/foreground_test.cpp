#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "desktop_support.hpp"
#include "focus/focus.hpp"
#include "base/result.hpp"
#include "platform/linux/x11_foreground.hpp"

namespace mq::desktop_test {
namespace {

class TestWindow {
public:
    explicit TestWindow(const char* title) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), title);
        gtk_window_set_default_size(GTK_WINDOW(window_), 200, 100);
        // The focus moves only when a test asks; a window manager focusing new windows would race.
        gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
        gtk_widget_show_all(window_);
        pump_until([&] { return gtk_widget_get_mapped(window_) && (!window_manager_running() || managed()); });
    }
    ~TestWindow() { destroy(); }

    void destroy() {
        if (window_) gtk_widget_destroy(window_);
        window_ = nullptr;
        settle();
    }
    bool present(std::chrono::milliseconds limit = 5s) {
        gtk_window_present_with_time(GTK_WINDOW(window_), gdk_x11_get_server_time(gtk_widget_get_window(window_)));
        return pump_until([&] { return active(); }, limit);
    }
    bool active() const { return gtk_window_is_active(GTK_WINDOW(window_)); }
    NativeWindowId xid() const { return gdk_x11_window_get_xid(gtk_widget_get_window(window_)); }

    // A window manager marks the windows it manages with WM_STATE.
    bool managed() const {
        Display* display = gdk_x11_get_default_xdisplay();
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        const Atom wm_state = XInternAtom(display, "WM_STATE", False);
        XGetWindowProperty(display, xid(), wm_state, 0, 2, False, wm_state, &type, &format, &items, &remaining, &data);
        if (data) XFree(data);
        return items > 0;
    }

private:
    GtkWidget* window_ = nullptr;
};

// `window` is `toplevel` or inside it: without a window manager the focus may sit on a child.
// The window manager can still name a window that has just gone (one of an earlier test, on a
// slow machine): that is not inside, and its X error is no crash.
bool inside(std::optional<NativeWindowId> window, NativeWindowId toplevel) {
    if (!window) return false;
    Display* display = gdk_x11_get_default_xdisplay();
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Window current = *window;
    bool found = true;
    while (current != toplevel) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) {
            found = false;
            break;
        }
        if (children) XFree(children);
        if (parent == root || parent == 0) {
            found = false;
            break;
        }
        current = parent;
    }
    return gdk_x11_display_error_trap_pop(gdk_display_get_default()) == 0 && found;
}

void check_save_and_restore(linux_backend::X11Foreground& foreground) {
    TestWindow first("first");
    TestWindow second("second");
    ASSERT_TRUE(first.present());

    // The window manager may name the new active window a moment after the focus moved.
    std::optional<NativeWindowId> saved;
    ASSERT_TRUE(pump_until([&] {
        saved = foreground.current();
        return inside(saved, first.xid());
    }));
    const auto from_worker = on_worker([&] { return foreground.current(); });
    EXPECT_TRUE(inside(from_worker, first.xid()));

    ASSERT_TRUE(second.present());
    ASSERT_FALSE(first.active());
    // What the prompt flow does with the saved window: activate it from a worker and wait.
    auto restored = on_worker([&] { return focus_previous_window(foreground, saved); });
    ASSERT_TRUE(restored.ok()) << restored.error();
    EXPECT_TRUE(pump_until([&] { return first.active(); }));
    EXPECT_TRUE(pump_until([&] { return inside(foreground.current(), first.xid()); }));

    // A window that has gone is an error of the backend, never a crash.
    const NativeWindowId gone = second.xid();
    second.destroy();
    auto refused = on_worker([&] { return foreground.activate(gone); });
    ASSERT_FALSE(refused.ok());
    char expected[64];
    std::snprintf(expected, sizeof expected, "Window 0x%llx no longer exists", static_cast<unsigned long long>(gone));
    EXPECT_EQ(refused.error(), expected);
    EXPECT_TRUE(on_worker([&] { return focus_previous_window(foreground, gone); }).ok());
}

TEST(X11Foreground, WithoutAWindowManagerTheInputFocusIsSavedAndRestored) {
    if (window_manager_running()) GTEST_SKIP() << "a window manager runs on this display";
    linux_backend::X11Foreground foreground(loop());
    check_save_and_restore(foreground);
}

TEST(X11Foreground, WithAWindowManagerTheActiveWindowIsSavedAndRestored) {
    std::unique_ptr<Child> openbox;
    if (!window_manager_running()) {
        openbox = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(pump_until([] { return window_manager_running(); })) << "openbox did not start";
    }
    linux_backend::X11Foreground foreground(loop());
    {
        // A manager that has just started still sorts out the focus; once it answers a
        // request to activate a window it has settled.
        TestWindow probe("probe");
        ASSERT_TRUE(pump_until([&] {
            probe.present(100ms);
            return foreground.current() == probe.xid();
        })) << "the window manager does not activate windows";
    }
    check_save_and_restore(foreground);

    // The window manager's own answer: _NET_ACTIVE_WINDOW names the toplevel itself.
    TestWindow window("third");
    ASSERT_TRUE(window.present());
    EXPECT_TRUE(pump_until([&] { return foreground.current() == window.xid(); }));
}

// The window manager of this display: an openbox of this user whose DISPLAY is ours.
pid_t window_manager_pid() {
    const std::string wanted = std::string("DISPLAY=") + std::getenv("DISPLAY");
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        if (!std::getline(comm, command) || command != "openbox") continue;
        std::ifstream environ_file(entry.path() / "environ", std::ios::binary);
        std::stringstream text;
        text << environ_file.rdbuf();
        std::string variable;
        while (std::getline(text, variable, '\0')) {
            if (variable == wanted) return static_cast<pid_t>(std::stol(name));
        }
    }
    return -1;
}

// The foreground service with a hook on its first query (the moment the wait for the focus begins).
class FirstQueryHook final : public ForegroundWindows {
public:
    FirstQueryHook(ForegroundWindows& real, std::function<void()> hook) : real_(real), hook_(std::move(hook)) {}
    std::optional<NativeWindowId> current() override {
        if (hook_) std::exchange(hook_, nullptr)();
        return real_.current();
    }
    Result<void> activate(NativeWindowId window) override { return real_.activate(window); }
    WindowFacts facts(NativeWindowId window) override { return real_.facts(window); }

private:
    ForegroundWindows& real_;
    std::function<void()> hook_;
};

TEST(X11Foreground, TheRestoreReturnsOnlyOnceAPausedWindowManagerHasMovedTheFocus) {
    std::unique_ptr<Child> openbox;
    if (!window_manager_running()) {
        openbox = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(pump_until([] { return window_manager_running(); })) << "openbox did not start";
    }
    const pid_t manager = openbox ? openbox->pid() : window_manager_pid();
    ASSERT_GT(manager, 0) << "the window manager's process was not found";
    // Never leave the window manager stopped, whatever the test's outcome.
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{manager};

    linux_backend::X11Foreground foreground(loop());
    TestWindow first("first");
    TestWindow second("second");
    ASSERT_TRUE(pump_until([&] {
        first.present(100ms);
        return foreground.current() == first.xid();
    })) << "the window manager does not activate windows";
    ASSERT_TRUE(second.present());
    ASSERT_TRUE(pump_until([&] { return foreground.current() == second.xid(); }));

    // Paused all through the wait: the restore gives up and the focus has not moved.
    ASSERT_EQ(kill(manager, SIGSTOP), 0);
    ASSERT_TRUE(on_worker([&] { return focus_previous_window(foreground, first.xid()); }).ok());
    EXPECT_EQ(on_worker([&] { return foreground.current(); }), second.xid());
    ASSERT_EQ(kill(manager, SIGCONT), 0);
    ASSERT_TRUE(pump_until([&] { return foreground.current() == first.xid(); }));
    ASSERT_TRUE(second.present());
    ASSERT_TRUE(pump_until([&] { return foreground.current() == second.xid(); }));

    // Paused when asked, running again once the wait has begun: the restore returns with the
    // focus where it belongs, so a paste right after it goes to the right window.
    ASSERT_EQ(kill(manager, SIGSTOP), 0);
    FirstQueryHook resumed(foreground, [manager] { kill(manager, SIGCONT); });
    const auto after = on_worker([&] {
        (void)focus_previous_window(resumed, first.xid());
        return foreground.current();
    });
    EXPECT_EQ(after, first.xid());
}

}  // namespace
}  // namespace mq::desktop_test
