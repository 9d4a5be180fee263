// The trace file named by VXS_TRACE (call_trace_file.h).
#include "call_trace_file.h"

#include <windows.h>

#include <cstdio>

#include "../exec/host.h"

namespace {

const char TRACE_VARIABLE[] = "VXS_TRACE";

HANDLE trace_file = INVALID_HANDLE_VALUE;
LARGE_INTEGER clock_start, clock_frequency;

uint64_t trace_now_ms() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart - clock_start.QuadPart) * 1000 /
           static_cast<uint64_t>(clock_frequency.QuadPart);
}

// One line in one write, at the end of the file; a failed write is dropped.
void trace_write_line(const char* line, size_t length) {
    DWORD written = 0;
    WriteFile(trace_file, line, static_cast<DWORD>(length), &written, nullptr);
}

const CallTraceSink TRACE_FILE_SINK = {trace_now_ms, trace_write_line};

}  // namespace

void open_call_trace() {
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(TRACE_VARIABLE, path, sizeof path);
    if (n == 0 || n >= sizeof path) return;
    // Appended to, and readable by others while the run writes it.
    trace_file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (trace_file == INVALID_HANDLE_VALUE) return;
    QueryPerformanceFrequency(&clock_frequency);
    QueryPerformanceCounter(&clock_start);
    call_trace = &TRACE_FILE_SINK;
}

void trace_fatal(int n) {
    if (!call_trace) return;
    char line[32];
    int length = snprintf(line, sizeof line, "fatal %d\r\n", n);
    trace_write_line(line, static_cast<size_t>(length));
}

void close_call_trace() {
    if (!call_trace) return;
    call_trace = nullptr;
    CloseHandle(trace_file);
    trace_file = INVALID_HANDLE_VALUE;
}
