// VXCInst: starts the installer that fits the running Windows, named in the
// settings file VXCInst.ini beside this program, and passes its option on.
// Started from a command prompt with -autoinstall it waits for the installer
// and exits with the installer's exit code; in every other case with 0.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include "options.h"
#include "tables.h"

using namespace vxci;

namespace {

// The values the steps hand on to each other.
struct LauncherState {
    wchar_t folder[PATH_CHARS];
    wchar_t option[OPTION_CHARS];
    wchar_t installer[2][PATH_CHARS];  // by WordSize
    bool too_long[2];                  // the entry did not fit its buffer
    bool wait;
};

// Sized as the 32-bit structure the start relies on.
const DWORD SHELL_EXECUTE_INFO_SIZE = 60;
const ULONG SHELL_EXECUTE_MASK = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
#ifndef _WIN64
static_assert(sizeof(SHELLEXECUTEINFOW) == SHELL_EXECUTE_INFO_SIZE, "32-bit SHELLEXECUTEINFOW");
#endif

void show_message(MessageId id) {
    MessageBoxW(nullptr, MESSAGES[id].text, MESSAGES[id].caption, MB_ICONERROR);
}

bool find_process_entry(DWORD pid, PROCESSENTRY32W* out) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            *out = entry;
            found = true;
            break;
        }
    }
    CloseHandle(snapshot);
    return found;
}

// The parent's executable name decides whether this is a prompt start.
bool started_from_prompt() {
    PROCESSENTRY32W self, parent;
    if (!find_process_entry(GetCurrentProcessId(), &self)) return false;
    if (!find_process_entry(self.th32ParentProcessID, &parent)) return false;
    wchar_t name[PARENT_NAME_CHARS];
    copy_text(name, PARENT_NAME_CHARS, parent.szExeFile);
    return is_prompt_name(name);
}

// The folder of this program, without the last backslash. A path that
// does not fit leaves the folder empty, so no settings file is found.
void find_launcher_folder(wchar_t folder[PATH_CHARS]) {
    DWORD n = GetModuleFileNameW(nullptr, folder, PATH_CHARS);
    if (n == 0 || n >= PATH_CHARS) {
        folder[0] = 0;
        return;
    }
    wchar_t* last = nullptr;
    for (wchar_t* p = folder; *p; ++p) {
        if (*p == L'\\') last = p;
    }
    if (last) *last = 0;
}

// Opened with no access and no sharing: only whether the file is there. A
// folder cannot be opened this way, so it counts as missing.
bool file_can_be_opened(const wchar_t* path) {
    HANDLE h = CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// A relative entry names a file in the current directory. Made full here so
// that the start runs the file just found: the program search of the start
// would look beside the launcher first. False when the full path does not fit.
bool take_full_path(wchar_t path[PATH_CHARS]) {
    wchar_t full[PATH_CHARS];
    DWORD n = GetFullPathNameW(path, PATH_CHARS, full, nullptr);
    if (n == 0 || n >= PATH_CHARS) return false;
    return copy_text(path, PATH_CHARS, full);
}

// Reads "exe" of one section. The scratch buffer is two characters longer
// than the entry's, so a value that does not fit is recognised instead of
// being cut into another path.
void read_entry(const wchar_t* settings, WordSize size, LauncherState* s) {
    wchar_t scratch[PATH_CHARS + 2];
    DWORD n =
        GetPrivateProfileStringW(WORD_SIZE_ENTRIES[size].section, SETTINGS_KEY, L"", scratch, PATH_CHARS + 2, settings);
    s->too_long[size] = n >= PATH_CHARS;
    if (s->too_long[size]) scratch[0] = 0;
    copy_text(s->installer[size], PATH_CHARS, scratch);
}

// 64-bit Windows only when the WOW64 test exists, works and says so.
WordSize running_word_size() {
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    IsWow64ProcessFn is_wow64 =
        kernel ? reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process")) : nullptr;
    BOOL wow64 = FALSE;
    if (is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64) return WORD_SIZE_64;
    return WORD_SIZE_32;
}

// The installer for the running Windows, or the message why not.
const wchar_t* choose_installer(LauncherState* s) {
    wchar_t settings[SETTINGS_PATH_CHARS];
    const wchar_t* parts[2] = {s->folder, SETTINGS_FILE_NAME};
    fill_pattern(L"%s%s", parts, 2, settings, SETTINGS_PATH_CHARS);
    if (!s->folder[0] || !file_can_be_opened(settings)) {
        show_message(MSG_NO_SETTINGS);
        return nullptr;
    }
    read_entry(settings, WORD_SIZE_64, s);
    read_entry(settings, WORD_SIZE_32, s);
    WordSize size = running_word_size();
    wchar_t* path = s->installer[size];
    if (!path[0] && !s->too_long[size]) {
        show_message(WORD_SIZE_ENTRIES[size].no_entry);
        return nullptr;
    }
    if (s->too_long[size] || !take_full_path(path) || !file_can_be_opened(path)) {
        show_message(WORD_SIZE_ENTRIES[size].no_file);
        return nullptr;
    }
    return path;
}

// The execution error. Inserts are ignored: system texts such as "%1 is not a valid
// application" would otherwise read arguments that are not there.
void show_run_error(const wchar_t* path, DWORD error) {
    wchar_t* system_text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&system_text), 0,
                   nullptr);
    const wchar_t* args[2] = {path, system_text ? system_text : L""};
    wchar_t text[RUN_ERROR_CHARS];
    fill_pattern(MESSAGES[MSG_RUN_FAILED].text, args, 2, text, RUN_ERROR_CHARS);
    MessageBoxW(nullptr, text, MESSAGES[MSG_RUN_FAILED].caption, MB_ICONERROR);
    if (system_text) LocalFree(system_text);
}

// Starts the installer, and wait for it when asked to.
DWORD start_installer(const wchar_t* path, const LauncherState& s) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = SHELL_EXECUTE_INFO_SIZE;
    info.fMask = SHELL_EXECUTE_MASK;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = path;
    info.lpParameters = s.option[0] ? s.option : nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOW;
    if (!ShellExecuteExW(&info)) {
        show_run_error(path, GetLastError());
        return 0;
    }
    // A start through a running program (DDE) gives no process: nothing to wait for.
    if (!info.hProcess) return 0;
    DWORD code = 0;
    if (s.wait) {
        WaitForSingleObject(info.hProcess, INFINITE);
        if (!GetExitCodeProcess(info.hProcess, &code)) code = 0;
    }
    CloseHandle(info.hProcess);
    return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
    static LauncherState s;
    bool from_prompt = started_from_prompt();
    find_launcher_folder(s.folder);
    OptionKind option = take_option(command_line, s.option);
    if (option == OPTION_INVALID) {
        show_message(MSG_INVALID_OPTION);
        return 0;
    }
    s.wait = from_prompt && option == OPTION_AUTOINSTALL;
    const wchar_t* installer = choose_installer(&s);
    if (!installer) return 0;
    return static_cast<int>(start_installer(installer, s));
}
