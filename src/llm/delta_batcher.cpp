#include "llm/delta_batcher.hpp"

#include <utility>

namespace mq::llm {

std::optional<std::string> DeltaBatcher::take_due(Clock::time_point now) {
    if (pending_.empty() || (last_taken_ && now - *last_taken_ < kFrame)) return std::nullopt;
    last_taken_ = now;
    return std::exchange(pending_, {});
}

std::optional<std::string> DeltaBatcher::take_all() {
    if (pending_.empty()) return std::nullopt;
    return std::exchange(pending_, {});
}

std::optional<std::chrono::milliseconds> DeltaBatcher::due_in(Clock::time_point now) const {
    if (pending_.empty()) return std::nullopt;
    if (!last_taken_ || now - *last_taken_ >= kFrame) return std::chrono::milliseconds(0);
    // Rounded up, so that a wait of this length ends with the text due.
    return std::chrono::ceil<std::chrono::milliseconds>(*last_taken_ + kFrame - now);
}

}  // namespace mq::llm
