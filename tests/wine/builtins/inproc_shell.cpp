// The shell's side of an in-process built-in test (inproc_shell.h).
#include "inproc_shell.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "exec/host.h"
#include "shell/shell.h"

// Supplies the globals and host functions that built-ins link against when a test program calls
// them directly. The handles and the two function pointers stay null until inproc_shell_start
// fills them, so it must run before any built-in that uses them.
volatile uint32_t stop_requested = 0;
HINSTANCE app_instance;
HWND main_window;
OptionalFunctions optional_functions;
const BuiltinHandler host_builtins[BUILTIN_COUNT] = {};  // nothing here calls through the table
int inproc_logged_errors;

int log_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    printf("    logged: ");
    vprintf(format, args);
    printf("\n");
    va_end(args);
    // seams_inproc.cpp expects this count to be 0 at its end, so a single logged line fails that
    // run.
    inproc_logged_errors++;
    return 0;
}
uint64_t host_desktop_window() {
    return reinterpret_cast<uintptr_t>(GetDesktopWindow());
}
void host_windows_dir(char buf[256]) {
    buf[0] = '\0';
}
void host_system_dir(char buf[256]) {
    buf[0] = '\0';
}
void host_current_dir(char buf[256]) {
    buf[0] = '\0';
}

void inproc_shell_start() {
    // kernel32 is already loaded in every Win32 process, so this handle takes no reference and
    // needs no FreeLibrary.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    optional_functions.VirtualAllocEx = reinterpret_cast<VirtualAllocExProc>(GetProcAddress(kernel, "VirtualAllocEx"));
    optional_functions.VirtualFreeEx = reinterpret_cast<VirtualFreeExProc>(GetProcAddress(kernel, "VirtualFreeEx"));
    app_instance = GetModuleHandleA(nullptr);
    // STATIC is a system class, so none has to be registered; without WS_VISIBLE the window stays
    // hidden. The playcd cases compare the notified window with this handle.
    main_window = CreateWindowExA(0, "STATIC", "VXS", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}
