#pragma once
// Bounds of the desktop tests are written for a quiet machine and multiplied by
// MQ_TEST_TIME_SCALE (default 1; the test scripts raise it from the load per core), so a loaded
// or small machine waits longer instead of failing.
#include <chrono>
#include <cstdlib>
#include <string>

namespace mq::test_time {

inline double time_scale() {
    static const double factor = [] {
        const char* text = std::getenv("MQ_TEST_TIME_SCALE");
        if (!text) return 1.0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        return end != text && value >= 1.0 && value <= 1000.0 ? value : 1.0;
    }();
    return factor;
}

inline std::chrono::milliseconds scaled(std::chrono::milliseconds bound) {
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(static_cast<double>(bound.count()) * time_scale()));
}

}  // namespace mq::test_time
