#include "input_lock.h"

#include <cstdio>

InputLockLibrary input_lock = {};

namespace {

const char LIBRARY_FILE[] = "vxskm.dll";

}  // namespace

void bind_input_lock(const char* program_folder) {
    input_lock = {};
    // Only the copy beside the program, by its full path: by bare name the
    // search would go on into the current folder (the script's) and PATH,
    // where anyone may put a library of that name.
    char path[MAX_PATH];
    int n = snprintf(path, sizeof path, "%s\\%s", program_folder, LIBRARY_FILE);
    if (!program_folder[0] || n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    input_lock.module = LoadLibraryA(path);
    if (!input_lock.module) return;
    input_lock.LockKM = reinterpret_cast<LockKMProc>(GetProcAddress(input_lock.module, "LockKM"));
    input_lock.RelockKM = reinterpret_cast<RelockKMProc>(GetProcAddress(input_lock.module, "RelockKM"));
    input_lock.UnlockKM = reinterpret_cast<UnlockKMProc>(GetProcAddress(input_lock.module, "UnlockKM"));
    input_lock.SetActiveWnd = reinterpret_cast<SetActiveWndProc>(GetProcAddress(input_lock.module, "SetActiveWnd"));
}

void free_input_lock() {
    // The call helpers see null pointers before the code goes away.
    HMODULE module = input_lock.module;
    input_lock = {};
    if (module) FreeLibrary(module);
}

void call_LockKM(LockParams* params) {
    if (input_lock.LockKM) input_lock.LockKM(params);
}

void call_UnlockKM() {
    if (input_lock.UnlockKM) input_lock.UnlockKM();
}

void call_RelockKM() {
    if (input_lock.RelockKM) input_lock.RelockKM();
}

void call_SetActiveWnd(HWND window) {
    if (input_lock.SetActiveWnd) input_lock.SetActiveWnd(window);
}
