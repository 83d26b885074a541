// A store file's text as the program finds it at start: whatever it holds, it is taken as a JSON
// object or refused with a reason, and what was taken writes out, as the store writes its file,
// to a text that reads back the same. The text is judged in memory: reading the file around it
// is the same few calls for every input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/services/store_file.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = mq::read_store_text(std::string_view(reinterpret_cast<const char*>(data), size));
    MQ_FUZZ_CHECK(read.kind != mq::StoreFileRead::Kind::missing);
    if (read.kind == mq::StoreFileRead::Kind::unusable) {
        MQ_FUZZ_CHECK(!read.problem.empty());
        return 0;
    }
    MQ_FUZZ_CHECK(read.object.is_object());
    const auto written = read.object.dump(2, ' ', false, mq::Json::error_handler_t::replace);
    const auto again = mq::read_store_text(written);
    MQ_FUZZ_CHECK(again.kind == mq::StoreFileRead::Kind::object && again.object == read.object);
    return 0;
}
