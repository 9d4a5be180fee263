// Minimal checks for Windows-side test clients: one check per fact, a
// closing line "N passed, N failed", exit status 1 when anything failed.
#pragma once

#include <cstdio>

namespace wtest {
inline int passed = 0;
inline int failed = 0;

inline bool check(bool ok, const char* file, int line, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("%s:%d: check failed: %s\n", file, line, what);
        std::fflush(stdout);
    }
    return ok;
}

inline int finish() {
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed ? 1 : 0;
}
}  // namespace wtest

// ok(condition, printf-style explanation...) in the manner of Wine's tests.
#define ok(cond, ...)                                                        \
    (wtest::check((cond), __FILE__, __LINE__, #cond) ||                      \
     (std::printf("    "), std::printf(__VA_ARGS__), std::printf("\n"), false))
