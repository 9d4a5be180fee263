// The services the interpreter core takes from the program that embeds it.
//
// The core (frontend, exec) is plain C++ without Win32. vxs.exe provides these
// with the real Windows behaviour (runner/shell); the native test host provides
// recording stand-ins. Every function here is defined by the host program;
// call_trace is the core's, and only the host sets it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/log.h"  // stop_requested, log_error
#include "../frontend/codestream.h"  // BUILTIN_COUNT

// Values of the named constants that are taken when evaluated.
uint64_t host_desktop_window();
// Each fills a 256-byte buffer with a NUL-terminated folder path.
void host_windows_dir(char buf[256]);
void host_system_dir(char buf[256]);
void host_current_dir(char buf[256]);

// A built-in handler takes its argument count, pops its arguments, pushes
// exactly one result and returns 1; on failure it logs and returns 0.
typedef int (*BuiltinHandler)(uint64_t count);

// The handlers by built-in number, from the program that embeds the core
// (runner/builtins/builtin_table.cpp); none is null.
extern const BuiltinHandler host_builtins[BUILTIN_COUNT];

// The trace of built-in calls (call_trace.h). A host that traces points
// call_trace at its sink before the run; left null, as it is unless the host
// sets it, a call costs one test of it.
struct CallTraceSink {
    uint64_t (*now_ms)();  // milliseconds since the run began
    // Appends one whole line; a failure is the sink's own and changes nothing.
    void (*write_line)(const char* line, size_t length);
};
extern const CallTraceSink* call_trace;
