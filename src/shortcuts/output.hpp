#pragma once
// One line on standard output (progress) or standard error (failures), flushed at once since
// nothing else flushes the streams of a program that runs in the background.
#include <cstdio>
#include <string>
#include <string_view>

namespace mq {

inline void print_line(std::FILE* stream, std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

inline void print_progress(std::string_view text) { print_line(stdout, text); }
inline void print_failure(std::string_view text) { print_line(stderr, text); }

}  // namespace mq
