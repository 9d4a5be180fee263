// The error log and the stop request: what both the front end and the
// executor take from the program that embeds the interpreter core. vxs.exe
// defines them with the real Windows behaviour (runner/shell), the native
// test host with recording stand-ins.
#pragma once

#include <cstdint>

// Set to 1 by the stop command, the end of the Windows session and `exit`;
// never cleared. One aligned 32-bit word, read and written plainly.
extern volatile uint32_t stop_requested;

// Appends one line to the error log: "[path] [LINE# = n] message\r\n".
// Returns 0 when the line was written, 1 otherwise; callers ignore it.
int log_error(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
