#pragma once
// A property a fuzz target holds the code to: when it breaks, the input is kept as a crash.
#include <cstdio>
#include <cstdlib>

#define MQ_FUZZ_CHECK(condition)                                                           \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)
