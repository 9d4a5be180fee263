// The error log's line format, shared by the shell's log_error and the test
// host's recording one.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Message and line are each built in a buffer of this size.
constexpr size_t LOG_BUFFER_SIZE = 1024;

// Writes "[path] [LINE# = n] " + the formatted message + "\r\n" into out
// (NUL-terminated) and returns its length without the NUL. The message is cut
// to fit its 1,024-byte buffer and the line to fit min(cap, 1,024) bytes;
// a cut line still ends with "\r\n". cap 0 writes nothing.
size_t format_log_line(char* out, size_t cap, const char* script_path, int64_t line, const char* format, va_list ap);
