// Keys pressed on the real X server reach the configuration page in its real view as the user
// pressed them: Control+Shift+U, which GTK's input method would take to start typing a character
// by its code point, arrives as the U key with both modifiers; a dead key and a letter still
// compose one character in a text field.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop_bridge/probe_loop.hpp"
#include "desktop_bridge/real_platform.hpp"
#include "framework/app.hpp"

namespace mq {
namespace {

// Puts a read-only field (as the shortcut recorder is) and a text field on the page, reports
// every key and every input, and reports when field `focus` has the focus of a focused page.
std::string focus_field(const std::string& focus) {
    return R"JS((() => {
  if (!window.__MQ_IPC__ || document.readyState !== "complete") return;
  if (!window.__keysWatched) {
    window.__keysWatched = true;
    for (const [id, readOnly] of [["recorder", true], ["text", false]]) {
      const field = document.createElement("input");
      field.id = id;
      field.readOnly = readOnly;
      document.body.prepend(field);
    }
    const report = (what) => window.__MQ_IPC__.invoke("test_report", what);
    addEventListener("keydown", (e) => report({ key: e.key, code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey }), true);
    addEventListener("input", (e) => report({ value: e.target.value }), true);
  }
  const field = document.getElementById(")JS" + focus + R"JS(");
  field.focus();
  if (document.hasFocus() && document.activeElement === field) window.__MQ_IPC__.invoke("test_report", { focused: field.id });
})();)JS";
}

// A keycode the keyboard map leaves without a key, or 0.
KeyCode spare_keycode(Display* display) {
    int first = 0, last = 0, per = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per);
    KeyCode spare = 0;
    for (int code = last; code >= first && spare == 0; --code) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && map[(code - first) * per + i] == NoSymbol;
        if (empty) spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    return spare;
}

void tap(Display* display, const std::vector<KeyCode>& held_then_tapped) {
    for (KeyCode code : held_then_tapped) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = held_then_tapped.rbegin(); code != held_then_tapped.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    XFlush(display);
}

TEST(TypedKeys, ControlShiftUReachesThePageAsTheUKeyAndADeadKeyStillComposesInATextField) {
    testing::RealPlatform real("mq-typed-keys");
    auto& loop = real.loop;
    Display* display = gdk_x11_get_default_xdisplay();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event_base, &error_base, &major, &minor));

    std::vector<Json> reports;
    std::function<bool(const Json&)> done;
    App::Hooks hooks;
    hooks.command = testing::page_reports([&](const CommandInvocation& invocation) {
        reports.push_back(invocation.args());
        if (done && done(invocation.args())) loop->quit(0);
    });
    auto [app, main] = real.make_app_with_main(std::move(hooks));
    ASSERT_TRUE(main);
    PageWindow& window = *main;
    ASSERT_TRUE(window.show());
    auto focus = [&](const std::string& field) {
        done = [field](const Json& report) { return report.value("focused", "") == field; };
        (void)window.set_focus();
        return testing::run_probing(*loop, {{&window, focus_field(field)}}, std::chrono::seconds(60)) == 0;
    };
    auto seen = [](const std::vector<Json>& all) {
        std::string text;
        for (const auto& report : all) text += report.dump() + "\n";
        return text;
    };

    ASSERT_TRUE(focus("recorder")) << "the read-only field never had the focus";
    reports.clear();
    done = [](const Json& report) {
        return report.value("code", "") == "KeyU" && report.value("ctrl", false) && report.value("shift", false);
    };
    tap(display, {XKeysymToKeycode(display, XK_Control_L), XKeysymToKeycode(display, XK_Shift_L),
                  XKeysymToKeycode(display, XK_u)});
    EXPECT_EQ(testing::run_probing(*loop, {}, std::chrono::seconds(30)), 0)
        << "Control+Shift+U did not reach the page as the U key; the page saw:\n" << seen(reports);

    // A dead acute on a key of its own, for this test only.
    const KeyCode dead = spare_keycode(display);
    ASSERT_NE(dead, 0) << "no free keycode for the dead key";
    KeySym acute = XK_dead_acute;
    XChangeKeyboardMapping(display, dead, 1, &acute, 1);
    XSync(display, False);
    ASSERT_TRUE(focus("text")) << "the text field never had the focus";
    reports.clear();
    done = [](const Json& report) { return report.value("value", "") == "\xc3\xa9"; };
    tap(display, {dead});
    tap(display, {XKeysymToKeycode(display, XK_e)});
    const int composed = testing::run_probing(*loop, {}, std::chrono::seconds(30));
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display, dead, 1, &none, 1);
    XSync(display, False);
    EXPECT_EQ(composed, 0) << "the dead key and e did not give one e with acute; the page saw:\n" << seen(reports);
}

}  // namespace
}  // namespace mq
