// What a fuzz target does when a reader breaks its own promise: stop at once, so that libFuzzer
// keeps the input that showed it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define VL_FUZZ_CHECK(condition)                                                               \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
