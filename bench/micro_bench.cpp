// Native micro figures: fetching pages from the embedded asset table (a lookup and a Brotli
// decode, nothing cached) and writing a store file (pretty JSON through a temporary file that is
// renamed over the old one).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "context/asset_table.hpp"
#include "framework/services/store.hpp"

namespace {

using mq::context::embedded_assets;

void fetch_index_html(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto page = embedded_assets().fetch("/index.html");
        bytes += page ? page->size() : 0;
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(fetch_index_html)->Unit(benchmark::kMicrosecond);

// The largest file of the table (the shared script module).
void fetch_largest_asset(benchmark::State& state) {
    std::string key;
    std::size_t largest = 0;
    embedded_assets().walk([&](std::string_view name, std::span<const std::uint8_t> brotli) {
        if (brotli.size() > largest) {
            largest = brotli.size();
            key = name;
        }
    });
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto asset = embedded_assets().fetch(key);
        bytes += asset ? asset->size() : 0;
        benchmark::DoNotOptimize(asset);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel(key);
}
BENCHMARK(fetch_largest_asset)->Unit(benchmark::kMicrosecond);

// Reads every stored file's compressed bytes once; reports the table's size.
void walk_asset_table(benchmark::State& state) {
    std::size_t files = 0, stored = 0;
    for (auto _ : state) {
        files = stored = 0;
        embedded_assets().walk([&](std::string_view, std::span<const std::uint8_t> brotli) {
            ++files;
            stored += brotli.size();
        });
    }
    state.counters["files"] = static_cast<double>(files);
    state.counters["stored_bytes"] = static_cast<double>(stored);
}
BENCHMARK(walk_asset_table)->Unit(benchmark::kNanosecond);

void fetch_missing_path(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(embedded_assets().fetch("/assets/missing-00000000.js"));
}
BENCHMARK(fetch_missing_path)->Unit(benchmark::kNanosecond);

// A prompts store of 50 prompts written to the disk.
void save_prompts_store(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("mq-bench-store-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        mq::StoreService service(folder);
        auto store = service.open("prompts.json", mq::Json::object(), mq::AutoSave::off()).value();
        mq::Json prompts = mq::Json::array();
        for (int i = 0; i < 50; ++i) {
            prompts.push_back({{"id", "prompt-" + std::to_string(i)},
                               {"name", "Prompt " + std::to_string(i)},
                               {"prompt", std::string(400, 'x')},
                               {"order", i},
                               {"shortcut", nullptr},
                               {"provider", "openai"},
                               {"model", "gpt-4.1"},
                               {"showDiff", false},
                               {"useSelectedText", true},
                               {"createdAt", 1760000000000 + i},
                               {"updatedAt", 1760000000000 + i}});
        }
        (void)store->set("prompts", prompts);
        for (auto _ : state) {
            if (auto saved = store->save(); !saved) state.SkipWithError(saved.error().c_str());
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(save_prompts_store)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
