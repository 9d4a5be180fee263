// Binding of the optional input-lock library "vxskm.dll", which locks the
// keyboard and mouse while a script drives other programs' windows.
//
// Any of the four functions may be missing; the call helpers below skip a
// missing one, and no result of any call is looked at.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The block handed to LockKM, read by the library during the call.
struct LockParams {
    uint32_t process_id;  // the runner's process id
    uint32_t reserved;    // 0
    HWND main_window;
    RECT tray_button;  // screen rectangle of the tray button; all zero when not found
    HWND taskbar;      // "Shell_TrayWnd"
    HWND notify_area;  // "TrayNotifyWnd"
};
static_assert(sizeof(LockParams) == 48, "LockParams is a fixed 48-byte block");
static_assert(offsetof(LockParams, tray_button) == 16 && offsetof(LockParams, taskbar) == 32 &&
                  offsetof(LockParams, notify_area) == 40,
              "LockParams field offsets are fixed");

typedef int(WINAPI* LockKMProc)(LockParams* params);
typedef int(WINAPI* RelockKMProc)();
typedef int(WINAPI* UnlockKMProc)();
typedef int(WINAPI* SetActiveWndProc)(HWND window);

struct InputLockLibrary {
    HMODULE module;
    LockKMProc LockKM;
    RelockKMProc RelockKM;
    UnlockKMProc UnlockKM;
    SetActiveWndProc SetActiveWnd;
};
extern InputLockLibrary input_lock;

// "vxskm.dll" from the program's own folder (no trailing backslash; empty:
// none) and the four functions by name; a missing library leaves everything
// null.
void bind_input_lock(const char* program_folder);
void free_input_lock();

void call_LockKM(LockParams* params);
void call_UnlockKM();
void call_RelockKM();
void call_SetActiveWnd(HWND window);
