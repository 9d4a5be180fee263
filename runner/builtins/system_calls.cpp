// The real functions behind the built-ins' system-call table.
#include "system_calls.h"

#include <cstdio>

namespace {

// The libraries that are bound on first use, and their functions.
enum LateLibrary { WINMM, OLE32, ADVAPI32, COMCTL32 };
// Indexed by LateLibrary, so the names stand in the order of that enum.
const char* const LATE_LIBRARIES[] = {"winmm.dll", "ole32.dll", "advapi32.dll", "comctl32.dll"};

// Each value is both the row of LATE_NAMES and the slot of late_bound for one function.
// LATE_FUNCTION_COUNT must stay last, because it sizes both arrays.
enum LateFunction {
    MCI_SEND_COMMAND,
    MCI_SEND_STRING,
    CO_TASK_MEM_FREE,
    REG_OPEN_KEY,
    REG_SET_VALUE,
    REG_CLOSE_KEY,
    OPEN_PROCESS_TOKEN,
    LOOKUP_PRIVILEGE_VALUE,
    ADJUST_TOKEN_PRIVILEGES,
    INIT_COMMON_CONTROLS,
    LATE_FUNCTION_COUNT
};

struct LateName {
    LateLibrary library;
    const char* function;
};
// Rows are matched to LateFunction by position only. For example, CO_TASK_MEM_FREE is 2, so row 2
// gives OLE32, which picks "ole32.dll", and the name "CoTaskMemFree". A row out of place would
// bind another function under the caller's signature.
const LateName LATE_NAMES[LATE_FUNCTION_COUNT] = {
    {WINMM, "mciSendCommandA"},           {WINMM, "mciSendStringA"},
    {OLE32, "CoTaskMemFree"},             {ADVAPI32, "RegOpenKeyExA"},
    {ADVAPI32, "RegSetValueExA"},         {ADVAPI32, "RegCloseKey"},
    {ADVAPI32, "OpenProcessToken"},       {ADVAPI32, "LookupPrivilegeValueA"},
    {ADVAPI32, "AdjustTokenPrivileges"},  {COMCTL32, "InitCommonControlsEx"},
};

// The bound addresses. Only the interpreter thread calls the built-ins, so
// plain words do. A failed bind is tried again on the next call.
FARPROC late_bound[LATE_FUNCTION_COUNT];

// Returns the bound address as a Function pointer, or null when the library or the function cannot
// be found. The cast checks nothing: the caller must name the exact type, calling convention
// included.
template <typename Function>
Function late(LateFunction f) {
    if (!late_bound[f]) {
        HMODULE library = load_system_library(LATE_LIBRARIES[LATE_NAMES[f].library]);
        // Both steps go through system_calls, so a replaced table also decides what is bound here.
        // The address then stays in late_bound, even if the table is changed later.
        if (library) late_bound[f] = system_calls->get_proc_address(library, LATE_NAMES[f].function);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(late_bound[f]));
}

// The failure result of the advapi32 functions that return BOOL: FALSE, with the reason left for
// GetLastError.
BOOL not_bound() {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
}

// MCI functions return their error code directly, and 0 means success, so a missing winmm must
// yield a nonzero code.
MCIERROR WINAPI late_mci_send_command(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    auto call = late<decltype(&mciSendCommandA)>(MCI_SEND_COMMAND);
    return call ? call(device, message, flags, parameters) : MCIERR_DEVICE_NOT_INSTALLED;
}

MCIERROR WINAPI late_mci_send_string(LPCSTR command, LPSTR answer, UINT size, HWND window) {
    auto call = late<decltype(&mciSendStringA)>(MCI_SEND_STRING);
    return call ? call(command, answer, size, window) : MCIERR_DEVICE_NOT_INSTALLED;
}

// Without ole32 the memory it hands out cannot be had either: nothing to free.
void WINAPI late_co_task_mem_free(LPVOID memory) {
    auto call = late<void(WINAPI*)(LPVOID)>(CO_TASK_MEM_FREE);
    if (call) call(memory);
}

// The registry functions return their error as the result and not through GetLastError, so these
// three wrappers do not use not_bound.
LSTATUS WINAPI late_reg_open_key(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened) {
    auto call = late<decltype(&RegOpenKeyExA)>(REG_OPEN_KEY);
    return call ? call(key, name, options, access, opened) : ERROR_PROC_NOT_FOUND;
}

LSTATUS WINAPI late_reg_set_value(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    auto call = late<decltype(&RegSetValueExA)>(REG_SET_VALUE);
    return call ? call(key, name, reserved, type, data, size) : ERROR_PROC_NOT_FOUND;
}

LSTATUS WINAPI late_reg_close_key(HKEY key) {
    auto call = late<decltype(&RegCloseKey)>(REG_CLOSE_KEY);
    return call ? call(key) : ERROR_PROC_NOT_FOUND;
}

BOOL WINAPI late_open_process_token(HANDLE process, DWORD access, PHANDLE token) {
    auto call = late<decltype(&OpenProcessToken)>(OPEN_PROCESS_TOKEN);
    return call ? call(process, access, token) : not_bound();
}

BOOL WINAPI late_lookup_privilege_value(LPCSTR system, LPCSTR name, PLUID luid) {
    auto call = late<decltype(&LookupPrivilegeValueA)>(LOOKUP_PRIVILEGE_VALUE);
    return call ? call(system, name, luid) : not_bound();
}

BOOL WINAPI late_adjust_token_privileges(HANDLE token, BOOL disable_all, PTOKEN_PRIVILEGES state, DWORD size,
                                         PTOKEN_PRIVILEGES previous, PDWORD needed) {
    auto call = late<decltype(&AdjustTokenPrivileges)>(ADJUST_TOKEN_PRIVILEGES);
    return call ? call(token, disable_all, state, size, previous, needed) : not_bound();
}

BOOL WINAPI late_init_common_controls(const INITCOMMONCONTROLSEX* classes) {
    auto call = late<decltype(&InitCommonControlsEx)>(INIT_COMMON_CONTROLS);
    return call ? call(classes) : FALSE;
}

}  // namespace

HMODULE load_system_library(const char* name) {
    char path[MAX_PATH];
    // On success this is the length without the terminator; when the buffer is too small it is the
    // size needed. Hence both 0 and MAX_PATH or more mean there is no usable path.
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    // Appends to the folder in place. With "C:\Windows\system32", n is 19, which leaves 241 bytes
    // for "\winmm.dll" and its terminator.
    int written = snprintf(path + n, MAX_PATH - n, "\\%s", name);
    // snprintf returns the length it wanted to write, so a result equal to the space left already
    // means the name was cut.
    if (written < 0 || static_cast<UINT>(written) >= MAX_PATH - n) return nullptr;
    return system_calls->load_library(path);
}

// The initializers are positional and must follow the field order of SystemCalls. LoadLibraryA and
// GetProcAddress stand here directly because late() needs them to bind the others.
const SystemCalls WINDOWS_CALLS = {
    late_mci_send_command,
    late_mci_send_string,
    Sleep,  // media
    LoadLibraryA,
    GetProcAddress,
    late_co_task_mem_free,  // libraries, the known folder
    late_reg_open_key,
    late_reg_set_value,
    late_reg_close_key,  // autologon
    late_open_process_token,
    late_lookup_privilege_value,
    late_adjust_token_privileges,  // system
    late_init_common_controls,     // slctbox
};

const SystemCalls* system_calls = &WINDOWS_CALLS;
