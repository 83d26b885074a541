// A store file as the program finds it at start: whatever it holds, the store opens, and what it
// took from the file writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "framework/services/store.hpp"
#include "fuzz_check.hpp"
#include "updater/zip_extract.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto folder = mq::updater::PrivateFolder::create();
    MQ_FUZZ_CHECK(folder.ok());
    const auto file = folder.value().path() / "prompts.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    mq::StoreService service(folder.value().path());
    auto store = service.open("prompts.json", mq::Json::object(), mq::AutoSave::off());
    MQ_FUZZ_CHECK(store.ok());
    const mq::Json snapshot = store.value()->snapshot();
    MQ_FUZZ_CHECK(snapshot.is_object());
    // A file that was taken holds only valid text, so it writes out strictly.
    if (!store.value()->load_problem()) MQ_FUZZ_CHECK(mq::Json::parse(snapshot.dump(), nullptr, false) == snapshot);
    (void)store.value()->entries();
    return 0;
}
