#pragma once
// The program's console lines: progress on standard output, failures on standard error. Each
// line is written whole and flushed at once, since nothing else flushes the streams of a program
// that runs in the background, and lines from several threads must not interleave.
#include <string_view>

namespace mq {

// `text` plus a newline, byte for byte (embedded NUL bytes included).
void print_progress(std::string_view text);
void print_failure(std::string_view text);

}  // namespace mq
