// Memory the program has freed goes back to the system a while after a window hides, not only
// what happens to lie at the top of the heap.
#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "desktop_bridge/real_platform.hpp"
#include "framework/app.hpp"
#include "time_scale.hpp"

namespace mq {
namespace {

long resident_bytes() {
    long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

TEST(HeapReturn, AHiddenWindowGivesTheFreedHeapBack) {
    testing::RealPlatform real("mq-heap-return");
    auto app = real.make_app({});
    ASSERT_TRUE(app);
    auto config = real.hidden_main(*app);
    config.load_page = false;  // no page: nothing else allocates meanwhile
    auto window = app->create_window(config);
    ASSERT_TRUE(window);

    // 64 MiB in small blocks on a thread of its own, all freed but the last one, which keeps the
    // freed ones off the top of the heap where freeing alone would give them back.
    constexpr std::size_t kBlock = 1024;
    constexpr std::size_t kBlocks = 64 * 1024;
    std::unique_ptr<char[]> pin;
    std::thread([&] {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            blocks.push_back(std::make_unique<char[]>(kBlock));
            blocks.back()[0] = 1;
        }
        pin = std::make_unique<char[]>(kBlock);
    }).join();
    const long freed = resident_bytes();

    ASSERT_TRUE(window.value()->hide());
    const auto bound = std::chrono::steady_clock::now() + test_time::scaled(std::chrono::seconds(10));
    long after = freed;
    while (freed - after <= static_cast<long>(kBlock * kBlocks / 2) && std::chrono::steady_clock::now() < bound) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = resident_bytes();
    }
    EXPECT_GT(freed - after, static_cast<long>(kBlock * kBlocks / 2))
        << "resident " << (freed >> 20) << " MiB before the hide, " << (after >> 20) << " MiB after";
    pin.reset();
    app.reset();
}

}  // namespace
}  // namespace mq
