// Process-wide state of the runner's shell, shared by the main thread, the
// interpreter thread and the built-ins.
//
// The main thread sets everything here before the interpreter thread starts,
// except stop_requested (see exec/host.h) and script_result (written by the
// interpreter thread before its final WM_CLOSE, read after the message loop).
#pragma once

#include <windows.h>

#include <cstdint>

#include "cmdline.h"

extern HINSTANCE app_instance;
extern HWND main_window;         // owner of the fatal boxes and the built-ins' dialogs
extern HANDLE worker_thread;     // the interpreter thread
extern bool console_started;     // the foreground window at start was a console
extern DWORD runner_process_id;  // taken when the main window is created
extern int32_t script_result;    // the run's result (exit value or 1000 + n)

extern char program_dir[SCRIPT_PATH_SIZE];     // folder of vxs.exe, no trailing backslash
extern char error_log_path[SCRIPT_PATH_SIZE];  // program_dir + "\vxs_error.log"
extern char script_path[SCRIPT_PATH_SIZE];     // as on the command line, then the full path

// System functions that are bound at start and may be missing (null).
typedef LPVOID(WINAPI* VirtualAllocExProc)(HANDLE, LPVOID, SIZE_T, DWORD, DWORD);
typedef BOOL(WINAPI* VirtualFreeExProc)(HANDLE, LPVOID, SIZE_T, DWORD);
typedef UINT(WINAPI* SendInputProc)(UINT, LPINPUT, int);

struct OptionalFunctions {
    VirtualAllocExProc VirtualAllocEx;  // null on the Windows 95 family
    VirtualFreeExProc VirtualFreeEx;
    SendInputProc SendInput;
};
extern OptionalFunctions optional_functions;

// The run sequence (run_sequence.cpp).
int report_fatal(int n);
DWORD WINAPI interpreter_thread(LPVOID main_window_handle);

// The window procedure of the class "VXSCRIPT" (main_window.cpp).
LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
