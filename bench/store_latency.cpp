// How long a change to a store takes to reach the disk by itself: the store writes 100 ms after
// the latest change (debounced). Each sample is one change, from `set` until the file holds it.
// Prints {"samples_ms": [...]}. Usage: mq_bench_store_latency RUNS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "framework/services/store.hpp"

namespace {

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    const auto folder = std::filesystem::temp_directory_path() / ("mq-bench-latency-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string samples;
    {
        mq::StoreService service(folder);
        auto store = service.open("settings.json").value();
        const auto file = folder / "settings.json";
        for (int run = 0; run < runs; ++run) {
            const std::string marker = "\"run\": " + std::to_string(run);
            const auto changed = std::chrono::steady_clock::now();
            (void)store->set("run", run);
            const auto deadline = changed + std::chrono::seconds(5);
            while (read_file(file).find(marker) == std::string::npos) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "the change of run %d did not reach the disk within 5 s\n", run);
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - changed).count();
            samples += (samples.empty() ? "" : ",") + std::to_string(ms);
        }
    }
    std::filesystem::remove_all(folder);
    std::printf("{\"samples_ms\": [%s]}\n", samples.c_str());
    return 0;
}
