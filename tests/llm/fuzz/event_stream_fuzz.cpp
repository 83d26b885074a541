// libFuzzer target for the event-stream reader. The first byte picks how the rest is cut into
// pieces; whatever the cut, the reader must give the same deltas as when it reads the body
// whole, every delta must be valid UTF-8, and the text must be the deltas joined.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "llm/event_stream.hpp"
#include "text/text.hpp"

namespace {

struct Outcome {
    std::vector<std::string> deltas;
    std::string text;
    std::optional<mq::llm::TokenUsage> usage;
    std::optional<std::string> failure;
    bool done = false;
};

Outcome read(std::string_view body, std::size_t stride) {
    mq::llm::EventStreamReader reader;
    Outcome outcome;
    for (std::size_t at = 0; at < body.size(); at += stride) {
        if (!reader.feed(body.substr(at, stride), [&](const std::string& delta) { outcome.deltas.push_back(delta); })) break;
    }
    outcome.text = reader.text();
    outcome.usage = reader.usage();
    outcome.failure = reader.failure();
    outcome.done = reader.done();
    return outcome;
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t stride = 1 + data[0] % 17;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome whole = read(body, body.size() + 1);
    const Outcome cut = read(body, stride);
    check(whole.deltas == cut.deltas && whole.text == cut.text && whole.usage == cut.usage &&
          whole.failure == cut.failure && whole.done == cut.done);
    std::string joined;
    for (const auto& delta : whole.deltas) {
        check(mq::text::is_valid_utf8(delta));
        joined += delta;
    }
    check(joined == whole.text);
    return 0;
}
