// Keeping and giving back every form of the clipboard, against owners in other X clients.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop_support.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "scripted_owner.hpp"

namespace mq::desktop_test {
namespace {

// Another program holding the clipboard with `forms`, served from its own connection and thread.
class ForeignOwner {
public:
    explicit ForeignOwner(Forms forms) : forms_(std::move(forms)) {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        take();
        thread_ = std::thread([this] { serve(); });
    }
    ~ForeignOwner() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    // Takes the clipboard again, as a program does on each copy; only before serving starts or
    // from the serving thread (see copy_again).
    void copy_again() { again_ = true; }

private:
    void take() {
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
        XSync(display_, False);
    }

    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent reply = answer_targets(display_, request, forms_);
        for (const auto& form : forms_) {
            if (request.target != XInternAtom(display_, form.first.c_str(), False)) continue;
            XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(form.second.data()), static_cast<int>(form.second.size()));
            reply.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    void serve() {
        while (!stop_) {
            if (again_.exchange(false)) take();
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, 5);
        }
    }

    Forms forms_;
    Display* display_ = nullptr;
    Window window_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> again_{false};
};

// What another program reads for `target` (small answers only), or nothing when refused.
std::optional<std::string> read_as_other_program(const std::string& target) {
    Display* display = XOpenDisplay(nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "READ_BACK", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, target.c_str(), False),
                      property, window, CurrentTime);
    XFlush(display);
    std::optional<std::string> bytes;
    // The answer comes from this process's event loop: turn it while waiting.
    pump_until([&] {
        XEvent event;
        if (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) return false;
        if (event.xselection.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                               &after, &data);
            if (data) {
                bytes = std::string(reinterpret_cast<char*>(data), items * static_cast<unsigned long>(format) / 8);
                XFree(data);
            }
        }
        return true;
    });
    XCloseDisplay(display);
    return bytes;
}

// A deadline beyond every bound of the clipboard's own.
std::chrono::steady_clock::time_point unhurried() { return std::chrono::steady_clock::now() + std::chrono::minutes(1); }

// The program's own bounds are for a press; a loaded machine may take longer to move these
// tests' megabytes, and what is checked here is what comes back, not how soon.
const std::chrono::milliseconds kUnhurriedRead = test_time::scaled(std::chrono::seconds(10));
const std::chrono::milliseconds kUnhurriedSave = test_time::scaled(std::chrono::seconds(30));

Window clipboard_owner() {
    Display* display = gdk_x11_get_default_xdisplay();
    return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

std::string bytes_with_nuls(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) % 251);
    return bytes;
}

TEST(X11ClipboardKeep, EveryFormOfAnotherProgramsClipboardComesBackByteForByte) {
    linux_backend::X11Clipboard clipboard(loop(), kUnhurriedRead, kUnhurriedSave);
    const std::string image = bytes_with_nuls(100'000);
    auto saved = [&] {
        ForeignOwner owner(Forms{{"image/png", image}, {"text/html", "<b>OLD</b>"}});
        return on_worker([&] { return clipboard.save(std::size_t{64} << 20, unhurried()); });
    }();
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(saved.value().owned);
    EXPECT_FALSE(saved.value().cut);
    ASSERT_EQ(saved.value().targets.size(), 2u);
    EXPECT_EQ(saved.value().targets[0], (ClipboardTarget{"image/png", "image/png", image}));
    EXPECT_EQ(saved.value().targets[1], (ClipboardTarget{"text/html", "text/html", "<b>OLD</b>"}));

    // The copy keystroke replaced it (the owner has gone too); then it is given back.
    ASSERT_TRUE(on_worker([&] { return clipboard.write_text("captured"); }).ok());
    ASSERT_TRUE(on_worker([&] { return clipboard.restore(saved.value()); }).ok());
    EXPECT_EQ(read_as_other_program("image/png"), image);
    EXPECT_EQ(read_as_other_program("text/html"), "<b>OLD</b>");
    EXPECT_EQ(read_as_other_program("UTF8_STRING"), std::nullopt);
}

TEST(X11ClipboardKeep, FormsOverTheBoundAreLeftOutAndSaid) {
    linux_backend::X11Clipboard clipboard(loop(), kUnhurriedRead, kUnhurriedSave);
    ForeignOwner owner(Forms{{"image/png", bytes_with_nuls(5000)}, {"text/plain", "OLD"}});
    auto saved = on_worker([&] { return clipboard.save(4999, unhurried()); });
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(saved.value().cut);
    EXPECT_EQ(saved.value().targets, (std::vector<ClipboardTarget>{{"text/plain", "text/plain", "OLD"}}));
}

TEST(X11ClipboardKeep, AFormLargerThanOneRequestIsReadPieceByPiece) {
    // This program's own clipboard, served by GTK in pieces (INCR) above 256 KiB.
    linux_backend::X11Clipboard clipboard(loop(), kUnhurriedRead, kUnhurriedSave);
    const ClipboardContents large{true, {{"image/png", "image/png", bytes_with_nuls(3'000'000)}}, false};
    ASSERT_TRUE(on_worker([&] { return clipboard.restore(large); }).ok());
    auto saved = on_worker([&] { return clipboard.save(std::size_t{64} << 20, unhurried()); });
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_FALSE(saved.value().cut);
    EXPECT_EQ(saved.value().targets, large.targets);

    auto bounded = on_worker([&] { return clipboard.save(1'000'000, unhurried()); });
    ASSERT_TRUE(bounded.ok()) << bounded.error();
    EXPECT_TRUE(bounded.value().cut);
    EXPECT_TRUE(bounded.value().targets.empty());
}

TEST(X11ClipboardKeep, AnEmptyClipboardIsLeftEmpty) {
    linux_backend::X11Clipboard clipboard(loop(), kUnhurriedRead, kUnhurriedSave);
    ASSERT_TRUE(on_worker([&] { return clipboard.restore(ClipboardContents{}); }).ok());
    settle();
    ASSERT_EQ(clipboard_owner(), static_cast<Window>(None));
    auto saved = on_worker([&] { return clipboard.save(std::size_t{64} << 20, unhurried()); });
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_FALSE(saved.value().owned);

    ASSERT_TRUE(on_worker([&] { return clipboard.write_text("captured"); }).ok());
    ASSERT_NE(clipboard_owner(), static_cast<Window>(None));
    ASSERT_TRUE(on_worker([&] { return clipboard.restore(saved.value()); }).ok());
    settle();
    EXPECT_EQ(clipboard_owner(), static_cast<Window>(None));
}

TEST(X11ClipboardKeep, AWatchTellsWhoTookTheClipboardAndWhen) {
    linux_backend::X11Clipboard clipboard(loop(), kUnhurriedRead, kUnhurriedSave);
    ForeignOwner first(Forms{{"text/plain", "first"}});

    auto quiet = clipboard.watch(std::nullopt);
    ASSERT_TRUE(quiet.ok()) << quiet.error();
    EXPECT_EQ(on_worker([&] { return quiet.value()->changed(50ms); }), OwnerChange::Unchanged);

    auto mine = clipboard.watch(std::nullopt);
    ASSERT_TRUE(mine.ok()) << mine.error();
    ASSERT_TRUE(on_worker([&] { return clipboard.write_text("answer"); }).ok());
    EXPECT_EQ(on_worker([&] { return mine.value()->changed(5s); }), OwnerChange::ByThisProgram);

    auto theirs = clipboard.watch(std::nullopt);
    ASSERT_TRUE(theirs.ok()) << theirs.error();
    first.copy_again();
    EXPECT_EQ(on_worker([&] { return theirs.value()->changed(5s); }), OwnerChange::ByOtherProgram);
}

TEST(X11ClipboardKeep, AnOwnerThatNeverAnswersEndsTheSaveAtItsBound) {
    linux_backend::X11Clipboard clipboard(loop(), 300ms);
    SilentClipboardOwner other;
    ASSERT_TRUE(other.owns());
    auto saved = on_worker([&] { return clipboard.save(std::size_t{64} << 20, unhurried()); });
    other.leave();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Timed out reading the clipboard: its owner did not answer");
}

}  // namespace
}  // namespace mq::desktop_test
