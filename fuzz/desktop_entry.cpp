// Program paths for desktop entries: a path the writer accepts reads back, by the entry format's
// own rules, as exactly that program; a path is refused only when no entry can hold it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/platform/desktop_entry_reader.hpp"
#include "fuzz_check.hpp"
#include "platform/desktop_entry.hpp"
#include "text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    auto exec = mq::desktop_entry_exec(path);
    if (exec.ok()) {
        // A path holding "%" is started through env (GLib looks the program up unexpanded).
        const bool through_env = path.find('%') != std::string_view::npos;
        const auto expected = through_env ? std::vector<std::string>{"/usr/bin/env", std::string(path)}
                                          : std::vector<std::string>{std::string(path)};
        MQ_FUZZ_CHECK(mq::test::read_exec(exec.value()) == expected);
        MQ_FUZZ_CHECK(exec.value().find_first_of("\n\r") == std::string::npos);
        return 0;
    }
    const bool control = std::any_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c != '\t' && (byte < 0x20 || byte == 0x7f);
    });
    MQ_FUZZ_CHECK(path.empty() || control || !mq::text::is_valid_utf8(path));
    return 0;
}
