#include "desktop_support.hpp"

#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace mq::desktop_test {

std::shared_ptr<linux_backend::GtkMainLoop> loop() {
    static auto instance = std::make_shared<linux_backend::GtkMainLoop>();
    return instance;
}

namespace {

// GTK starts on the main thread before the first test touches the display.
class LoopEnvironment final : public testing::Environment {
public:
    void SetUp() override { loop(); }
};

[[maybe_unused]] testing::Environment* const kLoopEnvironment = testing::AddGlobalTestEnvironment(new LoopEnvironment);

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    loop();
    const auto deadline = std::chrono::steady_clock::now() + mq::test_time::scaled(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

void settle() {
    loop();
    XSync(gdk_x11_get_default_xdisplay(), False);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

Child::Child(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
}

Child::~Child() {
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGTERM);
    if (wait(2s) == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int Child::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    int status = 0;
    const bool ended = pump_until(
        [&] {
            if (reaped_) return true;
            if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
            return reaped_;
        },
        limit);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

EntryWindow::EntryWindow(const char* text) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    entry_ = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry_), text);
    gtk_container_add(GTK_CONTAINER(window_), entry_);
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    focused_ = pump_until([&] { return gtk_window_is_active(GTK_WINDOW(window_)) && gtk_widget_has_focus(entry_); });
}

EntryWindow::~EntryWindow() { gtk_widget_destroy(window_); }

void EntryWindow::select(int start, int end) {
    gtk_editable_select_region(GTK_EDITABLE(entry_), start, end);
    settle();
}

std::string EntryWindow::text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }

std::uint64_t EntryWindow::xid() const { return gdk_x11_window_get_xid(gtk_widget_get_window(window_)); }

int run_tool(const std::vector<std::string>& argv) {
    Child child(argv);
    return child.wait();
}

std::string tool_output(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    char path[] = "/tmp/mq-tool-output-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) return {};
    close(file);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, path, O_WRONLY | O_TRUNC, 0600);
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    std::string out;
    if (spawned) {
        int status = 0;
        const bool ended = pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            out = text.str();
        }
    }
    std::remove(path);
    return out;
}

std::string xtool() { return (std::filesystem::path(MQ_BINARY).parent_path() / "e2e" / "mq_e2e_xtool").string(); }

SpoofingOwner::SpoofingOwner(const std::string& text, std::uint64_t claimed)
    : child_({xtool(), "own-primary", text, "--claiming", std::to_string(claimed)}) {
    Display* display = gdk_x11_get_default_xdisplay();
    const Window before = XGetSelectionOwner(display, XA_PRIMARY);
    owns_ = pump_until([&] {
        const Window owner = XGetSelectionOwner(display, XA_PRIMARY);
        return owner != None && owner != before;
    }, 10s);
}

bool window_manager_running() {
    Display* display = gdk_x11_get_default_xdisplay();
    const Window root = DefaultRootWindow(display);
    auto check_of = [&](Window window) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        gdk_x11_display_error_trap_push(gdk_display_get_default());
        XGetWindowProperty(display, window, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &items, &remaining, &data);
        Window value = None;
        if (data && items == 1) value = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        if (gdk_x11_display_error_trap_pop(gdk_display_get_default())) return None;
        return value;
    };
    const Window check = check_of(root);
    return check != None && check_of(check) == check;
}

SilentClipboardOwner::SilentClipboardOwner() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window, CurrentTime);
    XSync(display_, False);
}

void SilentClipboardOwner::leave() {
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
}

}  // namespace mq::desktop_test
