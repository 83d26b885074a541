// The capture against real applications of the desktop, each driven by the user's keys and
// pointer (xdotool): the copy each makes is what is selected now, and PRIMARY counts only where
// no copy key exists, from the focused window's process or its descendants.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "copy_paste/copy_paste.hpp"
#include "desktop_support.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_foreground.hpp"
#include "platform/linux/x11_keys.hpp"
#include "platform/linux/x11_selection.hpp"
#include "prompt_window/clipboard_capture.hpp"
#include "scratch_folder.hpp"

namespace mq::desktop_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kStartBound{60s};

std::set<std::uint64_t> visible_windows(const std::string& window_class) {
    std::set<std::uint64_t> found;
    std::istringstream lines(tool_output({"xdotool", "search", "--onlyvisible", "--class", window_class}));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) found.insert(std::stoull(line));
    }
    return found;
}

std::string window_name(std::uint64_t window) {
    std::string name = tool_output({"xdotool", "getwindowname", std::to_string(window)});
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

bool running(pid_t pid) { return kill(pid, 0) == 0; }

std::pair<int, int> window_size(std::uint64_t window) {
    std::istringstream geometry(tool_output({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}));
    int width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
    }
    return {width, height};
}

// The real X11 backend, as the program uses it.
struct RealPlatform {
    std::shared_ptr<linux_backend::X11Clipboard> clipboard = std::make_shared<linux_backend::X11Clipboard>(loop());
    std::shared_ptr<linux_backend::X11Keys> keys = std::make_shared<linux_backend::X11Keys>(loop());
    std::shared_ptr<linux_backend::X11Foreground> foreground = std::make_shared<linux_backend::X11Foreground>(loop());

    // What the capture asks of the foreground, when not the real one.
    std::shared_ptr<ForegroundWindows> foreground_facts;

    Platform platform() const {
        Platform platform;
        platform.clipboard = clipboard;
        platform.keys = keys;
        platform.foreground = foreground_facts ? foreground_facts : foreground;
        return platform;
    }

    // The user's clipboard before each capture.
    void clipboard_holds(const std::string& text) {
        ASSERT_TRUE(on_worker([&] { return clipboard->write_text(text); }).ok());
    }

    // One capture of window `target`, ended (its clipboard put back) before it answers.
    std::string capture(std::uint64_t target) {
        return on_worker([&] {
            auto taken = take_content(platform(), true, target, [] { return false; });
            return taken ? taken.value().content() : "error: " + taken.error();
        }, 30s);
    }

    bool activate(std::uint64_t window) {
        if (!foreground->activate(window)) return false;
        return pump_until([&] { return foreground->current() == window; }, 20s);
    }

    // PRIMARY as anyone can read it, whoever holds it.
    std::string primary() {
        return on_worker([] {
            const char* name = XDisplayString(gdk_x11_get_default_xdisplay());
            auto connection = linux_backend::x11::SelectionConnection::open(name, linux_backend::x11::Selection::Primary, false);
            if (!connection) return std::string();
            auto text = connection.value()->read_text(kCapturedContentLimit, Clock::now() + 2s);
            return text ? text.value().text : std::string();
        });
    }

    bool primary_becomes(const std::function<bool(const std::string&)>& wanted) {
        return pump_until([&] { return wanted(primary()); }, 20s);
    }
};

// A real application started for the test; its window is the first new one of its class.
class RealApplication {
public:
    RealApplication(const std::vector<std::string>& argv, const std::string& window_class)
        : before_(visible_windows(window_class)), child_(argv), class_(window_class) {
        // Taken from the look that found it: a later search can fail whole when another window
        // goes away while it runs (Chromium's do at start).
        pump_until([&] {
            const auto found = new_windows();
            if (!found.empty()) xid_ = *found.begin();
            return xid_ != 0;
        }, kStartBound);
    }
    std::uint64_t xid() const { return xid_; }
    pid_t pid() const { return child_.pid(); }
    std::set<std::uint64_t> new_windows() const {
        std::set<std::uint64_t> found;
        for (auto window : visible_windows(class_)) {
            if (!before_.contains(window)) found.insert(window);
        }
        return found;
    }

private:
    std::set<std::uint64_t> before_;
    Child child_;
    std::string class_;
    std::uint64_t xid_ = 0;
};

int keys(const std::vector<std::string>& names) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), names.begin(), names.end());
    return run_tool(argv);
}

// A double click on the word at (x, y) of `window`.
int double_click(std::uint64_t window, int x, int y) {
    return run_tool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                     "click", "--repeat", "2", "--delay", "80", "1"});
}

// The pid the shell of a terminal wrote.
pid_t pid_written(const std::filesystem::path& file) {
    pid_t pid = 0;
    pump_until([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> pid) && pid > 0;
    }, kStartBound);
    return pid;
}

TEST(RealApplications, FeatherpadsWholeSelectionIsCapturedAndACollapsedOneSendsTheEarlierClipboard) {
    // featherpad keeps PRIMARY after its selection is gone and does not publish Control+A there:
    // read first, PRIMARY sent a word no longer selected in both cases.
    const test::ScratchFolder folder;
    const auto file = folder.path / "fox.txt";
    write_file(file, "The quick brown fox\njumps over");
    RealPlatform real;
    RealApplication featherpad({"featherpad", "--standalone", file.string()}, "featherpad");
    ASSERT_NE(featherpad.xid(), 0u) << "featherpad did not show its window";
    ASSERT_TRUE(real.activate(featherpad.xid()));

    ASSERT_EQ(keys({"ctrl+Home", "ctrl+shift+Right"}), 0);
    ASSERT_TRUE(real.primary_becomes([](const std::string& text) { return text.starts_with("The"); })) << real.primary();
    ASSERT_EQ(keys({"ctrl+a"}), 0);
    real.clipboard_holds("OLD");
    EXPECT_EQ(real.capture(featherpad.xid()), "The quick brown fox\njumps over");

    // The selection collapses; typing shows in the title that featherpad has taken the keys.
    const std::string title = window_name(featherpad.xid());
    ASSERT_EQ(keys({"Right", "Z"}), 0);
    ASSERT_TRUE(pump_until([&] { return window_name(featherpad.xid()) != title; }, 20s));
    real.clipboard_holds("OLD");
    EXPECT_EQ(real.capture(featherpad.xid()), "OLD");
}

// A text area filling a page; the title tells the selection, whether the keys go to the text area,
// and the text ("sel 4-9 keys [The quick brown fox]"), so the test sees what Chromium has taken
// of the keys and clicks.
constexpr const char* kTextAreaPage = R"(<!doctype html><html><head><title>loading</title><style>
html, body { margin: 0; height: 100%; } textarea { box-sizing: border-box; width: 100%; height: 100%; font: 24px monospace; }
</style></head><body><textarea id="area" autofocus>The quick brown fox</textarea><script>
const area = document.getElementById("area");
const show = () => {
  const focus = document.hasFocus() && document.activeElement === area ? "keys" : "away";
  document.title = `sel ${area.selectionStart}-${area.selectionEnd} ${focus} [${area.value}]`;
};
document.addEventListener("selectionchange", show);
area.addEventListener("input", show);
window.addEventListener("focus", show);
window.addEventListener("blur", show);
show();
</script></body></html>)";

struct TextAreaState {
    int start = -1;
    int end = -1;
    bool has_keys = false;
    std::string text;
};

TextAreaState text_area_state(std::uint64_t window) {
    static const std::regex shown(R"(^sel (\d+)-(\d+) (keys|away) \[(.*)\])");
    const std::string name = window_name(window);
    std::smatch match;
    if (!std::regex_search(name, match, shown)) return {};
    return {std::stoi(match[1]), std::stoi(match[2]), match[3] == "keys", match[4]};
}

// Debian's Chromium on a page of a scratch folder, with a profile of its own and no name resolved.
std::vector<std::string> chromium_showing(const std::filesystem::path& folder) {
    write_file(folder / "area.html", kTextAreaPage);
    return {"chromium", "--no-sandbox", "--user-data-dir=" + (folder / "profile").string(), "--no-first-run",
            "--no-default-browser-check", "--password-store=basic", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-extensions", "--host-resolver-rules=MAP * ~NOTFOUND",
            "--window-size=700,300", "--new-window", "file://" + (folder / "area.html").string()};
}

// The keys that select `length` characters from `start` of a text of one line.
std::vector<std::string> select_keys(int start, int length) {
    std::vector<std::string> names = {"ctrl+Home"};
    names.insert(names.end(), start, "Right");
    names.insert(names.end(), length, "shift+Right");
    return names;
}

TEST(RealApplications, ChromiumsCollapsedOrReplacedSelectionSendsTheEarlierClipboard) {
    // Chromium keeps PRIMARY after its selection collapsed, and after a paste replaced it:
    // read first, PRIMARY sent text no longer selected, or no longer there.
    const test::ScratchFolder folder;
    RealPlatform real;
    RealApplication chromium(chromium_showing(folder.path), "chromium");
    ASSERT_NE(chromium.xid(), 0u) << "Chromium did not show its window";
    ASSERT_TRUE(real.activate(chromium.xid()));
    // Keys typed before the page has the focus are lost.
    ASSERT_TRUE(pump_until([&] { return text_area_state(chromium.xid()).has_keys; }, kStartBound)) << window_name(chromium.xid());
    auto selected = [&](int start, int end) {
        return pump_until([&] {
            const auto state = text_area_state(chromium.xid());
            return state.start == start && state.end == end;
        }, 20s);
    };

    ASSERT_EQ(keys(select_keys(4, 5)), 0);
    ASSERT_TRUE(selected(4, 9)) << window_name(chromium.xid());
    ASSERT_TRUE(real.primary_becomes([](const std::string& text) { return text == "quick"; })) << real.primary();
    real.clipboard_holds("OLD");
    EXPECT_EQ(real.capture(chromium.xid()), "quick");

    // A click collapses it; PRIMARY still says "quick".
    const auto [width, height] = window_size(chromium.xid());
    ASSERT_EQ(run_tool({"xdotool", "mousemove", "--window", std::to_string(chromium.xid()), std::to_string(width / 2),
                        std::to_string(height - 40), "click", "1"}),
              0);
    ASSERT_TRUE(pump_until([&] {
        const auto state = text_area_state(chromium.xid());
        return state.start >= 0 && state.start == state.end;
    }, 20s)) << window_name(chromium.xid());
    ASSERT_EQ(real.primary(), "quick") << "Chromium gave up PRIMARY: the case no longer tells the roads apart";
    real.clipboard_holds("OLD");
    EXPECT_EQ(real.capture(chromium.xid()), "OLD");

    // Shift+Enter: "brown" is taken, and the answer pasted over it with the program's keys.
    ASSERT_EQ(keys(select_keys(10, 5)), 0);
    ASSERT_TRUE(selected(10, 15)) << window_name(chromium.xid());
    real.clipboard_holds("OLD");
    EXPECT_EQ(real.capture(chromium.xid()), "brown");
    real.clipboard_holds("BROWN ANSWER");
    ASSERT_TRUE(on_worker([&] { return simulate_paste(*real.keys); }).ok());
    ASSERT_TRUE(pump_until([&] { return text_area_state(chromium.xid()).text == "The quick BROWN ANSWER fox"; }, 20s))
        << window_name(chromium.xid());
    // The next press: nothing is selected, and the clipboard holds the answer.
    EXPECT_EQ(real.capture(chromium.xid()), "BROWN ANSWER") << "PRIMARY holds " << real.primary();
}

TEST(RealApplications, ASecondMousepadWindowNeverGetsTheFirstOnesSelection) {
    const test::ScratchFolder folder;
    write_file(folder.path / "first.txt", "The quick brown fox");
    write_file(folder.path / "second.txt", "nothing selected here");
    RealPlatform real;
    RealApplication mousepad({"mousepad", "--disable-server", "--opening-mode=window", (folder.path / "first.txt").string(),
                              (folder.path / "second.txt").string()},
                             "mousepad");
    ASSERT_TRUE(pump_until([&] { return mousepad.new_windows().size() >= 2; }, kStartBound)) << "mousepad did not show two windows";
    std::uint64_t first = 0, second = 0;
    for (auto window : mousepad.new_windows()) {
        const std::string name = window_name(window);
        if (name.find("first.txt") != std::string::npos) first = window;
        if (name.find("second.txt") != std::string::npos) second = window;
    }
    ASSERT_TRUE(first && second);

    ASSERT_TRUE(real.activate(first));
    ASSERT_EQ(keys({"ctrl+Home", "ctrl+shift+Right"}), 0);
    ASSERT_TRUE(real.primary_becomes([](const std::string& text) { return text.starts_with("The"); })) << real.primary();
    ASSERT_TRUE(real.activate(second));
    real.clipboard_holds("OLD");
    EXPECT_EQ(real.capture(second), "OLD");
    // The first window's own selection is still taken from it.
    ASSERT_TRUE(real.activate(first));
    EXPECT_TRUE(real.capture(first).starts_with("The"));
}

// An xterm running `script` (its shell writes its pid to `pid_file` first).
std::vector<std::string> xterm_running(const std::string& script) {
    return {"xterm", "-geometry", "60x8+40+60", "-fn", "fixed", "-e", "sh", "-c", script};
}

TEST(RealApplications, XtermIsReadThroughPrimaryAndSoIsVimInsideIt) {
    const test::ScratchFolder folder;
    const auto pid_file = folder.path / "shell.pid";
    const auto file = folder.path / "fox.txt";
    write_file(file, "The quick brown fox\n");
    RealPlatform real;
    {
        RealApplication xterm(xterm_running("echo $$ > '" + pid_file.string() + "'; echo quick; exec sleep 600"), "xterm");
        ASSERT_NE(xterm.xid(), 0u);
        const pid_t command = pid_written(pid_file);
        ASSERT_GT(command, 0);
        ASSERT_TRUE(real.activate(xterm.xid()));
        ASSERT_EQ(double_click(xterm.xid(), 12, 8), 0);
        ASSERT_TRUE(real.primary_becomes([](const std::string& text) { return text == "quick"; })) << real.primary();
        real.clipboard_holds("OLD");
        EXPECT_EQ(real.capture(xterm.xid()), "quick");
        EXPECT_TRUE(running(command)) << "the capture interrupted the terminal's command";
    }
    {
        // vim holds PRIMARY over an X connection of its own, as a child of the terminal; it names
        // the terminal's window once it reads keys.
        RealApplication xterm(xterm_running("exec vim.gtk3 -u NONE -N -c 'set clipboard=autoselect title titlestring=vim-ready' '" +
                                            file.string() + "'"),
                              "xterm");
        ASSERT_NE(xterm.xid(), 0u);
        ASSERT_TRUE(pump_until([&] { return window_name(xterm.xid()) == "vim-ready"; }, kStartBound));
        ASSERT_TRUE(real.activate(xterm.xid()));
        // Visual mode over the first word publishes it.
        ASSERT_EQ(keys({"v", "e"}), 0);
        ASSERT_TRUE(real.primary_becomes([](const std::string& text) { return text == "The"; })) << real.primary();
        real.clipboard_holds("OLD");
        EXPECT_EQ(real.capture(xterm.xid()), "The");
        ASSERT_EQ(keys({"Escape", "colon", "q", "exclam", "Return"}), 0);
    }
}

TEST(RealApplications, AClientClaimingTheFocusedWindowsProcessNeverGivesTheSelection) {
    // _NET_WM_PID and WM_CLIENT_LEADER are whatever a client writes; every sandboxed
    // application is PID 2 to itself.
    RealPlatform real;
    RealApplication xterm(xterm_running("echo nothing selected; exec sleep 600"), "xterm");
    ASSERT_NE(xterm.xid(), 0u);
    ASSERT_TRUE(real.activate(xterm.xid()));
    SpoofingOwner spoofer("spoofed", xterm.xid());
    ASSERT_TRUE(spoofer.owns());
    ASSERT_EQ(real.primary(), "spoofed");
    real.clipboard_holds("OLD");
    EXPECT_EQ(real.capture(xterm.xid()), "OLD");
}

TEST(RealApplications, ATerminalThatCopiesWithControlShiftCKeepsItsCommandRunningAndGivesItsSelection) {
    struct Case {
        const char* name;
        std::vector<std::string> (*command)(const std::string& script);
        const char* window_class;
    };
    const std::vector<Case> cases = {
        {"lxterminal", [](const std::string& script) -> std::vector<std::string> {
             return {"lxterminal", "--no-remote", "--geometry=60x12", "--command=sh " + script};
         }, "lxterminal"},
        {"alacritty", [](const std::string& script) -> std::vector<std::string> {
             return {"alacritty", "-o", "font.size=9", "-e", "sh", script};
         }, "Alacritty"},
    };
    for (const auto& c : cases) {
        const test::ScratchFolder folder;
        const auto pid_file = folder.path / "shell.pid";
        const auto script = folder.path / "run.sh";
        // Every line the same, so that a triple click anywhere selects one of them.
        write_file(script, "echo $$ > '" + pid_file.string() + "'; yes 'quick brown fox' | head -n 300; exec sleep 600\n");
        RealPlatform real;
        const auto argv = c.command(script.string());
        RealApplication terminal(argv, c.window_class);
        ASSERT_NE(terminal.xid(), 0u) << c.name << " did not show its window";
        const pid_t command = pid_written(pid_file);
        ASSERT_GT(command, 0) << c.name;
        ASSERT_TRUE(real.activate(terminal.xid())) << c.name;
        const auto [width, height] = window_size(terminal.xid());
        ASSERT_EQ(run_tool({"xdotool", "mousemove", "--window", std::to_string(terminal.xid()), std::to_string(width / 3),
                            std::to_string(height / 2), "click", "--repeat", "3", "--delay", "80", "1"}),
                  0);
        ASSERT_TRUE(real.primary_becomes([](const std::string& text) { return text.find("quick brown fox") != std::string::npos; }))
            << c.name << ": " << real.primary();
        const std::string selected = real.primary();
        real.clipboard_holds("OLD");
        EXPECT_EQ(real.capture(terminal.xid()), selected) << c.name;
        EXPECT_TRUE(running(command)) << c.name << ": the capture interrupted the terminal's command";
    }
}

// A shortcut of another client's, grabbed as the program grabs its own: while its key is down
// the keyboard's events all go to the grabbing client.
class GrabbedShortcut {
public:
    GrabbedShortcut() : display_(XOpenDisplay(nullptr)), key_(XKeysymToKeycode(display_, XK_k)) {
        XGrabKey(display_, key_, ControlMask | ShiftMask, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }
    ~GrabbedShortcut() {
        XUngrabKey(display_, key_, ControlMask | ShiftMask, DefaultRootWindow(display_));
        XCloseDisplay(display_);
    }
    // The user presses the shortcut and lets go of its modifiers first, its key `held` later.
    void press(std::chrono::milliseconds held) {
        const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
        XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, key_, True, CurrentTime);
        XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(held);  // the user's own timing
        XTestFakeKeyEvent(display_, key_, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
    KeyCode key_;
};

// The real foreground, with this test program's own windows taken for another application's
// (the program sends no copy keystroke into its own windows).
class ForeignForeground final : public ForegroundWindows {
public:
    std::optional<NativeWindowId> current() override { return real_.current(); }
    Result<void> activate(NativeWindowId window) override { return real_.activate(window); }
    WindowFacts facts(NativeWindowId) override { return {"editor", "Editor", false}; }

private:
    linux_backend::X11Foreground real_{loop()};
};

TEST(RealApplications, AShortcutPressedAgainCannotSwallowTheCopy) {
    // The copy went out while a second press's grab held the keyboard: the application never saw
    // it and the earlier clipboard was sent.
    RealPlatform real;
    real.foreground_facts = std::make_shared<ForeignForeground>();
    EntryWindow app("The quick brown fox");
    ASSERT_TRUE(app.focused());
    struct Case {
        const char* name;
        int presses;
        std::chrono::milliseconds apart;
    };
    for (const auto& c : {Case{"a double press", 1, 0ms}, Case{"a burst", 8, 40ms}}) {
        app.select(4, 9);
        real.clipboard_holds("OLD");
        GrabbedShortcut shortcut;
        std::thread user([&] {
            for (int i = 0; i < c.presses; ++i) {
                shortcut.press(150ms);
                std::this_thread::sleep_for(c.apart);
            }
        });
        // The capture begins while the first of these presses is down.
        std::this_thread::sleep_for(20ms);
        const std::string content = real.capture(app.xid());
        user.join();
        EXPECT_EQ(content, "quick") << c.name;
        settle();
        EXPECT_EQ(app.text(), "The quick brown fox") << c.name;
    }
}

}  // namespace
}  // namespace mq::desktop_test
