#pragma once
// Runs a real event loop while scripts are sent to pages every 100 ms, until something quits the
// loop or the bound (scaled by MQ_TEST_TIME_SCALE) passes: a page that has not loaded yet ignores
// the script and gets it again.
#include <glib.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/main_loop.hpp"
#include "base/page_window.hpp"
#include "time_scale.hpp"

namespace mq::testing {

struct PageProbe {
    PageWindow* window;
    std::string script;
};

// Answers the code the loop was quit with, or 1 when `bound` passed first.
inline int run_probing(MainLoop& loop, std::vector<PageProbe> probes, std::chrono::milliseconds bound) {
    guint ticker = g_timeout_add(100, [](gpointer data) -> gboolean {
        for (const auto& probe : *static_cast<std::vector<PageProbe>*>(data)) probe.window->evaluate_script(probe.script);
        return G_SOURCE_CONTINUE;
    }, &probes);
    guint deadline = g_timeout_add(static_cast<guint>(test_time::scaled(bound).count()), [](gpointer data) -> gboolean {
        static_cast<MainLoop*>(data)->quit(1);
        return G_SOURCE_REMOVE;
    }, &loop);
    const int code = loop.run();
    g_source_remove(ticker);
    if (code == 0) g_source_remove(deadline);
    return code;
}

}  // namespace mq::testing
