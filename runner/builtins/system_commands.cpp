// System commands: the Windows version, log-off and shut-down, automatic
// administrator log-on, waiting, the beep and the file test.
#include <windows.h>

#include "../frontend/messages.h"
#include "../exec/host.h"
#include "../exec/valuestack.h"
#include "builtins.h"
#include "shared.h"
#include "system_calls.h"

namespace {

// Cleared from the flags of system on versions below VERSION_WIN2000.
constexpr uint64_t FORCE_IF_HUNG = 0x10;  // PWR_FORCEIFHUNG, known from Windows 2000 on
constexpr uint64_t UNIT_MSEC = 1;         // UNIT_MSEC; any other unit means seconds

const char SHUTDOWN_PRIVILEGE[] = "SeShutdownPrivilege";
const char WINLOGON_KEY[] = "Software\\MicroSoft\\Windows NT\\CurrentVersion\\Winlogon";
const char AUTO_LOGON_VALUE[] = "AutoAdminLogon";

// The version as the ostype built-in reports it, taken off the stack the way
// the callers of the built-in do.
bool call_ostype(uint64_t* version) {
    StackValue result;
    // The version is pushed above the caller's own arguments and popped again at once, so those
    // are still in place for the caller's pop_args.
    if (!builtin_ostype(0) || !pop_value(&result)) return false;
    *version = result.value;
    return true;
}

// Windows NT lets a process shut the machine down only with this privilege enabled in its token.
// Failures are not reported from here; the result of ExitWindowsEx is what the script sees.
void enable_shutdown_privilege() {
    HANDLE token;
    if (!system_calls->open_process_token(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    system_calls->lookup_privilege_value(nullptr, SHUTDOWN_PRIVILEGE, &privileges.Privileges[0].Luid);
    system_calls->adjust_token_privileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

}  // namespace

uint64_t windows_version() {
    OSVERSIONINFOA info = {};
    // GetVersionExA fails unless the size is set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is the 148-byte form");
    if (!GetVersionExA(&info)) return 0;
    // Windows 2000 is 5.0, so 5 x 100 + 0 gives 500, and the NT offset makes it 10500, which is
    // VERSION_WIN2000.
    uint64_t number = info.dwMajorVersion * 100ull + info.dwMinorVersion;
    switch (info.dwPlatformId) {
        case VER_PLATFORM_WIN32_WINDOWS: return number;
        case VER_PLATFORM_WIN32_NT: return number + VERSION_NT_FAMILY;
        default: return 0;
    }
}

int builtin_ostype(uint64_t count) {
    if (!pop_args(nullptr, count, 0, 0)) return 0;
    return push_result(windows_version(), TYPE_ULONG);
}

int builtin_system(uint64_t count) {
    uint64_t version;
    // The version is taken before the arguments are popped; if that fails, the handler ends with 0
    // and nothing is shut down.
    if (!call_ostype(&version)) return 0;
    StackValue args[1] = {{0, 0}};
    if (!pop_args(args, count, 1, 1)) return 0;
    if (!is_number_type(args[0].type)) return fail(MSG_ARG_TYPE);
    uint64_t flags = args[0].value;
    // NT 4.0 reports 10400, so flags of 0x12 become 0x02 there, while from 10500 on they pass
    // unchanged.
    if (version < VERSION_WIN2000) flags &= ~FORCE_IF_HUNG;
    // This must come before ExitWindowsEx, which checks the privilege at the time of the call. The
    // Windows 95 family has no such privileges, so its numbers, all below 10000, skip the step.
    if (version >= VERSION_NT_FAMILY) enable_shutdown_privilege();
    BOOL accepted = ExitWindowsEx(static_cast<UINT>(flags), 0);
    return push_result(accepted ? 1 : 0, TYPE_BOOLEAN);
}

int builtin_autologon(uint64_t count) {
    uint64_t version;
    if (!call_ostype(&version)) return 0;
    // A version of 0, from an unknown platform, is refused here as well.
    if (version < VERSION_NT_FAMILY) return fail(MSG_WRONG_WINDOWS);
    StackValue args[1] = {{0, 0}};
    if (!pop_args(args, count, 1, 1)) return 0;
    if (args[0].type != TYPE_BOOLEAN) return fail(MSG_ARG_TYPE);
    // Only this one value is written: no user name, domain or password.
    HKEY key;
    if (system_calls->reg_open_key(HKEY_LOCAL_MACHINE, WINLOGON_KEY, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        // Only the low 32 bits of the boolean decide. The value is stored as text, so it is the
        // character "1" or "0" and not a number.
        const char* data = static_cast<uint32_t>(args[0].value) != 0 ? "1" : "0";
        // The size of a REG_SZ value counts the terminator: one digit and the null make 2 bytes.
        system_calls->reg_set_value(key, AUTO_LOGON_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), 2);
        system_calls->reg_close_key(key);
    }
    return push_result(1, TYPE_BOOLEAN);
}

int builtin_sleep(uint64_t count) {
    StackValue args[2] = {{0, 0}, {0, TYPE_ULONG}};  // time required; UNIT_SEC
    if (!pop_args(args, count, 2, 1)) return 0;
    if (!is_number_type(args[0].type) || !is_number_type(args[1].type)) return fail(MSG_ARG_TYPE);
    // A time of 5 without a unit becomes 5000, since the default unit 0 is not UNIT_MSEC. The
    // result is cut to 32 bits, so 4294967 is the largest number of seconds that still fits.
    uint32_t ms = static_cast<uint32_t>(args[1].value == UNIT_MSEC ? args[0].value : args[0].value * 1000);
    // Unsigned 32-bit differences survive the tick counter's wrap.
    DWORD start = GetTickCount();
    // With a stop already requested there is no wait at all; otherwise even a time of 0 sleeps
    // once.
    if (!stop_requested) {
        do {
            // Short naps let a stop request end a long wait early. The elapsed time is measured by
            // the tick counter, so naps that run longer than 1 ms do not add up to an error.
            Sleep(1);
        } while (GetTickCount() - start < ms && !stop_requested);
    }
    return push_result(1, TYPE_BOOLEAN);
}

int builtin_beep(uint64_t count) {
    if (!pop_args(nullptr, count, 0, 0)) return 0;
    // This value asks for the simple beep instead of a sound assigned to an event.
    MessageBeep(0xFFFFFFFF);
    return push_result(1, TYPE_BOOLEAN);
}

int builtin_exist(uint64_t count) {
    StackValue args[1] = {{0, 0}};
    if (!pop_args(args, count, 1, 1)) return 0;
    if (args[0].type != TYPE_STRING) return fail(MSG_ARG_TYPE);
    const char* path = reinterpret_cast<const char*>(static_cast<uintptr_t>(args[0].value));
    // No access and no backup semantics: a folder does not open.
    HANDLE file = CreateFileA(path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null. Any failure to open counts
    // as not existing, whatever its cause.
    bool exists = file != INVALID_HANDLE_VALUE;
    if (exists) CloseHandle(file);
    return push_result(exists ? 1 : 0, TYPE_BOOLEAN);
}
