// The operating-system functions some built-ins use, as one table. Those
// built-ins call them only through system_calls, so that an in-process test
// can put stand-ins in front of them: a test machine has no audio CD and no
// sound device, and cannot make the known-folder lookup fail.
#pragma once

#include <windows.h>
#include <mmsystem.h>

struct SystemCalls {
    // Media devices (play, playcd) and the waits of playcd.
    MCIERROR(WINAPI* mci_send_command)(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR);
    MCIERROR(WINAPI* mci_send_string)(LPCSTR, LPSTR, UINT, HWND);
    void(WINAPI* sleep)(DWORD);
    // The known-folder function of shell32, looked up by name (wexec).
    HMODULE(WINAPI* load_library)(LPCSTR);
    FARPROC(WINAPI* get_proc_address)(HMODULE, LPCSTR);
    void(WINAPI* co_task_mem_free)(LPVOID);
};

// The real functions.
extern const SystemCalls WINDOWS_CALLS;

// What the built-ins call: WINDOWS_CALLS unless a test replaced it.
extern const SystemCalls* system_calls;
