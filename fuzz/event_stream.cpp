// The language-model service's event stream, fed in pieces whose size the first byte picks: the
// text read is the same however the body was cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "llm/event_stream.hpp"

namespace {

struct Read {
    std::string deltas;
    std::string text;
    bool done = false;
};

Read read_in_pieces(std::string_view body, std::size_t piece_size) {
    mq::llm::EventStreamReader reader;
    Read read;
    while (!body.empty()) {
        const std::string_view piece = body.substr(0, piece_size);
        body.remove_prefix(piece.size());
        if (!reader.feed(piece, [&](const std::string& delta) { read.deltas += delta; })) break;
    }
    read.text = reader.text();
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
    MQ_FUZZ_CHECK(cut.deltas == cut.text);
    MQ_FUZZ_CHECK(cut.text == whole.text && cut.done == whole.done);
    return 0;
}
