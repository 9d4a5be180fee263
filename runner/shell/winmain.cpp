// The runner's entry point: single instance, bindings, console test, old
// logs removed, the hidden main window and its message loop.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "../exec/host.h"
#include "input_lock.h"
#include "shell.h"
#include "shell_text.h"

HINSTANCE app_instance;
bool console_started;
char program_dir[SCRIPT_PATH_SIZE];
OptionalFunctions optional_functions;
volatile uint32_t stop_requested;

namespace {

void bind_optional_functions() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is the 148-byte form");
    GetVersionExA(&version);
    if (version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        optional_functions.VirtualAllocEx =
            reinterpret_cast<VirtualAllocExProc>(GetProcAddress(kernel, "VirtualAllocEx"));
        optional_functions.VirtualFreeEx = reinterpret_cast<VirtualFreeExProc>(GetProcAddress(kernel, "VirtualFreeEx"));
    }
    optional_functions.SendInput =
        reinterpret_cast<SendInputProc>(GetProcAddress(GetModuleHandleA("user32.dll"), "SendInput"));
}

bool started_from_console() {
    char name[256] = "";
    HWND foreground = GetForegroundWindow();
    return foreground && GetClassNameA(foreground, name, sizeof name) && strcmp(name, name_console_class) == 0;
}

// The folder of the program file into `folder` (no trailing backslash);
// false when there is no usable one: the path did not fit the buffer (it is
// then cut short, or on older systems not even terminated) or names no folder.
bool find_program_dir(char folder[MAX_PATH]) {
    char path[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    folder[0] = '\0';
    if (n == 0 || n >= sizeof path) return false;
    long cut = last_backslash(path);
    if (cut <= 0) return false;
    path[cut] = '\0';
    strcpy(folder, path);
    return true;
}

// The error log's path in program_dir, and the old log files removed.
// Without a usable folder nothing is deleted and no log is written: an empty
// folder would put the log at the root of the current drive.
void prepare_program_dir() {
    error_log_path[0] = '\0';
    if (!program_dir[0]) return;

    char debug_log[SCRIPT_PATH_SIZE];
    int a = snprintf(error_log_path, sizeof error_log_path, "%s%s", program_dir, name_error_log);
    int b = snprintf(debug_log, sizeof debug_log, "%s%s", program_dir, name_debug_log);
    // A path that does not fit is not written to (log_error then fails silently).
    if (a < 0 || static_cast<size_t>(a) >= sizeof error_log_path) error_log_path[0] = '\0';
    if (b < 0 || static_cast<size_t>(b) >= sizeof debug_log) debug_log[0] = '\0';
    if (error_log_path[0]) DeleteFileA(error_log_path);
    if (debug_log[0]) DeleteFileA(debug_log);
}

bool register_main_class(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_RESOURCE));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name_window_class;
    return RegisterClassA(&wc) != 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    app_instance = instance;
    HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name_mutex);
    if (other) {
        CloseHandle(other);
        return 0;
    }
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name_mutex);

    bind_optional_functions();
    find_program_dir(program_dir);
    bind_input_lock(program_dir);
    console_started = started_from_console();
    prepare_program_dir();

    if (!register_main_class(instance)) return 0;
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, name_window_class, name_window_title, WS_POPUP, 0,
                                  0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!window) return 0;
    ShowWindow(window, show_command);
    UpdateWindow(window);
    SetForegroundWindow(window);

    MSG msg = {};
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0 && got != -1) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    free_input_lock();
    if (mutex) CloseHandle(mutex);
    if (console_started) return script_result;
    return got == 0 ? static_cast<int>(msg.wParam) : 0;
}
