// The language-model service's event stream, fed in pieces whose size the first byte picks:
// however the body was cut, the reader gives the same deltas, text, usage, failure and ending as
// when it reads the body whole; every delta is valid UTF-8 and the text is the deltas joined.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "llm/event_stream.hpp"
#include "text/text.hpp"

namespace {

struct Read {
    std::vector<std::string> deltas;
    std::string text;
    std::optional<mq::llm::TokenUsage> usage;
    std::optional<std::string> failure;
    bool done = false;
};

Read read_in_pieces(std::string_view body, std::size_t piece_size) {
    mq::llm::EventStreamReader reader;
    Read read;
    while (!body.empty()) {
        const std::string_view piece = body.substr(0, piece_size);
        body.remove_prefix(piece.size());
        if (!reader.feed(piece, [&](const std::string& delta) { read.deltas.push_back(delta); })) break;
    }
    read.text = reader.text();
    read.usage = reader.usage();
    read.failure = reader.failure();
    read.done = reader.done();
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece_size = data[0] % 32 + 1;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const Read cut = read_in_pieces(body, piece_size);
    const Read whole = read_in_pieces(body, body.size() + 1);
    MQ_FUZZ_CHECK(cut.deltas == whole.deltas && cut.text == whole.text);
    MQ_FUZZ_CHECK(cut.usage == whole.usage && cut.failure == whole.failure && cut.done == whole.done);
    std::string joined;
    for (const auto& delta : cut.deltas) {
        MQ_FUZZ_CHECK(mq::text::is_valid_utf8(delta));
        joined += delta;
    }
    MQ_FUZZ_CHECK(joined == cut.text);
    return 0;
}
