// The trace of built-in calls: when the host has a trace sink (host.h),
// builtin_dispatch writes one line per call through it:
//
//   START \t LINE \t CALL \t RESULT \t DURATION \r\n
//
// START is the call's start in milliseconds since the run began, LINE the
// script line, CALL the call as `name(arguments)`, RESULT its result (or
// "error" when the call failed), DURATION its milliseconds. Values are
// written as the script writes them: strings as literals, numbers in decimal,
// booleans TRUE and FALSE, window handles in hexadecimal, an empty argument
// as nothing. Texts are the script's own bytes (Shift-JIS).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t TRACE_LINE_SIZE = 4096;  // a longer call is cut, ending in "...)"
extern const char TRACE_FAILED[];         // the result of a failed call

// "name(arguments)" of built-in n (0 to 24). `pairs` holds the `count`
// arguments as they lie on the ValueStack, value then type, the first
// argument first; `missing` leading arguments have no pair there (after a
// stop request the stack may run out) and show empty. Returns the length
// written into out (NUL-terminated; cap at least 8).
size_t format_call(char* out, size_t cap, uint64_t n, const uint64_t* pairs, uint64_t count, uint64_t missing);

// True when the result of built-in n with these arguments is a window handle.
bool result_is_window(uint64_t n, const uint64_t* pairs, uint64_t count, uint64_t missing);

// One value as a script writes it; `window` writes a number in hexadecimal.
size_t format_value(char* out, size_t cap, uint64_t value, uint64_t type, bool window);

// The whole line with its "\r\n"; returns its length.
size_t format_trace_line(char* out, size_t cap, uint64_t start_ms, int64_t line, const char* call,
                         const char* result, uint64_t duration_ms);

// Calls handler n with `count` arguments and writes its trace line.
int traced_call(uint64_t n, uint64_t count);
