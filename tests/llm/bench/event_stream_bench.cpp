// Throughput of the event-stream reader over 1, 10 and 100 MB streams of delta events, fed in
// 16 KiB pieces as a network read would hand them over. Equal MB/s across the sizes shows that
// the cost is linear in the size of the stream.
#include <benchmark/benchmark.h>

#include <string>

#include "llm/event_stream.hpp"

namespace {

std::string make_stream(std::size_t bytes) {
    const std::string event =
        "data: {\"type\":\"response.output_text.delta\",\"item_id\":\"msg_1\",\"output_index\":0,"
        "\"content_index\":0,\"delta\":\"Some words of the answer, caf\u00E9 \u20AC.\"}\n\n";
    std::string stream;
    stream.reserve(bytes + event.size());
    while (stream.size() < bytes) stream += event;
    return stream + "data: [DONE]\n\n";
}

void read_stream(benchmark::State& state) {
    const std::string stream = make_stream(static_cast<std::size_t>(state.range(0)) << 20);
    constexpr std::size_t kPiece = 16 << 10;
    for (auto _ : state) {
        mq::llm::EventStreamReader reader;
        std::size_t deltas = 0;
        for (std::size_t at = 0; at < stream.size(); at += kPiece) {
            reader.feed(std::string_view(stream).substr(at, kPiece), [&](const std::string&) { ++deltas; });
        }
        benchmark::DoNotOptimize(deltas);
        benchmark::DoNotOptimize(reader.text().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}

BENCHMARK(read_stream)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
