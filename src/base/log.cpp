#include "base/log.hpp"

#include <cstdio>
#include <string>

namespace mq {

namespace {

void print_line(std::FILE* stream, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace

void print_progress(std::string_view text) { print_line(stdout, text); }
void print_failure(std::string_view text) { print_line(stderr, text); }

}  // namespace mq
