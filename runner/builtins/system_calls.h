// The operating-system functions some built-ins use, as one table. Those
// built-ins call them only through system_calls, so that an in-process test
// can put stand-ins in front of them: a test machine has no audio CD and no
// sound device, and cannot make the known-folder lookup fail.
//
// The functions of winmm, ole32, advapi32 and comctl32 are not linked at load:
// the runner's start needs none of them. Their entries in WINDOWS_CALLS bind
// the function from the system folder on its first call; when the library or
// the function is missing, the call fails as that function reports a failure.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

struct SystemCalls {
    // Media devices (play, playcd) and the waits of playcd.
    MCIERROR(WINAPI* mci_send_command)(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR);
    MCIERROR(WINAPI* mci_send_string)(LPCSTR, LPSTR, UINT, HWND);
    void(WINAPI* sleep)(DWORD);
    // Libraries and their functions, looked up by name: the known-folder
    // function of shell32 (wexec) and the late-bound functions below.
    HMODULE(WINAPI* load_library)(LPCSTR);
    FARPROC(WINAPI* get_proc_address)(HMODULE, LPCSTR);
    void(WINAPI* co_task_mem_free)(LPVOID);
    // The log-on value of autologon.
    LSTATUS(WINAPI* reg_open_key)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
    LSTATUS(WINAPI* reg_set_value)(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
    LSTATUS(WINAPI* reg_close_key)(HKEY);
    // The shutdown privilege of system.
    BOOL(WINAPI* open_process_token)(HANDLE, DWORD, PHANDLE);
    BOOL(WINAPI* lookup_privilege_value)(LPCSTR, LPCSTR, PLUID);
    BOOL(WINAPI* adjust_token_privileges)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD);
    // The progress bar class of slctbox.
    BOOL(WINAPI* init_common_controls)(const INITCOMMONCONTROLSEX*);
};

// The real functions.
extern const SystemCalls WINDOWS_CALLS;

// What the built-ins call: WINDOWS_CALLS unless a test replaced it.
extern const SystemCalls* system_calls;

// The library NAME of the system folder, loaded by its full path through
// system_calls->load_library; null when it cannot be loaded.
HMODULE load_system_library(const char* name);
