// Processes: wexec starts a program (typically an installer), optionally from
// a local copy of its folder, and can wait for it and for a program it hands
// over to; cmd runs a command line through the command interpreter.
//
// Paths and command texts are Shift-JIS: every search for a backslash steps
// over double-byte characters. Spaces and double quotes are never the second
// byte of a character, so trimming them needs no such care.
#include <windows.h>
#include <psapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "../frontend/messages.h"
#include "../exec/host.h"
#include "../exec/valuestack.h"
#include "../shell/input_lock.h"
#include "builtins.h"
#include "shared.h"
#include "system_calls.h"

namespace {

constexpr size_t PATH_SIZE = MAX_PATH;             // paths of at most 259 characters
constexpr size_t TEXT_SIZE = 256;                  // a script string: 255 bytes + NUL
constexpr size_t COPY_PARAMS_SIZE = 1024;          // xcopy's parameters
constexpr size_t LAUNCH_PATH_SIZE = 2 * MAX_PATH;  // copy folder + relative name
// The quoted command of cmd: the text of up to 255 bytes with at most two
// pairs of quotes added (a text that loses one trailing quote gets two pairs,
// one that loses none gets one); " /c " goes in front of it.
constexpr size_t QUOTED_SIZE = TEXT_SIZE + 4;
constexpr size_t CMD_PARAMS_SIZE = QUOTED_SIZE + 4;

constexpr ULONG START_MASK = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;  // 0x440
constexpr DWORD SETTLE_MS = 1000;                                            // before waiting for a started program
constexpr DWORD PROCESS_RIGHTS = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
constexpr size_t MAX_PROCESSES = 1024;
constexpr DWORD KNOWN_FOLDER_DEFAULT_PATH = 0x00000400;  // KF_FLAG_DEFAULT_PATH
constexpr DWORD VISTA_MAJOR = 6;

const char OPEN_VERB[] = "open";
const char COPY_PROGRAM[] = "xcopy.exe";
const char COPY_FORMAT[] = "/e /h /y \"%s\" \"%s\"";
const char COPY_FOLDER_NAME[] = "\\NorvikSetupTemp";
const char FOLLOW_ON_FOLDER[] = "\\AppData\\Local\\";  // case-sensitive, as Windows spells it
const char INTERPRETER_NT[] = "cmd.exe";
const char INTERPRETER9X[] = "command.com";
const char INTERPRETER_FORMAT[] = " /c %s";
const char SHELL_LIBRARY[] = "shell32.dll";
const char KNOWN_FOLDER_FUNCTION[] = "SHGetKnownFolderPath";

// FOLDERID_LocalAppData {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}
const GUID LOCAL_APP_DATA_ID = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
typedef HRESULT(WINAPI* KnownFolderPathProc)(REFGUID, DWORD, HANDLE, PWSTR*);

// The local copy folder of the last copy step; a waited wexec deletes it,
// also when that call itself did not copy.
char local_copy_folder[PATH_SIZE];

const char* string_of(const StackValue& v) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(v.value));
}

bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The last backslash of a Shift-JIS text, or null.
char* last_backslash(char* text) {
    char* found = nullptr;
    for (char* p = text; *p; p++) {
        if (is_lead_byte(static_cast<unsigned char>(*p)) && p[1])
            p++;
        else if (*p == '\\')
            found = p;
    }
    return found;
}

// Copies `text` into `out` without its leading run of spaces and double
// quotes and without the trailing spaces and as many trailing quotes as there
// were leading ones. Returns the number of trailing quotes removed.
int trim_command(const char* text, char out[TEXT_SIZE]) {
    int leading_quotes = 0;
    while (*text == ' ' || *text == '"') {
        if (*text == '"') leading_quotes++;
        text++;
    }
    size_t length = strnlen(text, TEXT_SIZE - 1);
    int trailing_quotes = 0;
    while (length > 0) {
        char last = text[length - 1];
        if (last == ' ') {
            length--;
        } else if (last == '"' && trailing_quotes < leading_quotes) {
            length--;
            trailing_quotes++;
        } else {
            break;
        }
    }
    memcpy(out, text, length);
    out[length] = '\0';
    return trailing_quotes;
}

// True when `candidate` names an existing file (relative to the current
// folder). A folder does not count: a text such as "D:\Setup Tool\setup.exe"
// beside a folder "D:\Setup" must not start that folder.
bool is_existing_file(const char* candidate) {
    char full[PATH_SIZE];
    DWORD n = GetFullPathNameA(candidate, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return false;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(full, &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Splits `text` into the program and its parameters: the shortest run of
// whole words that names an existing file is the program, everything after
// the space that follows it the parameters. Without such a run the whole text
// is the program.
void split_program(char text[TEXT_SIZE], const char** parameters) {
    *parameters = nullptr;
    size_t length = strlen(text);
    for (size_t end = 1; end < length; end++) {
        if (text[end] != ' ' || text[end - 1] == ' ') continue;
        text[end] = '\0';
        if (is_existing_file(text)) {
            *parameters = text + end + 1;
            return;
        }
        text[end] = ' ';
    }
}

// The program as a full path; a path with a drive letter is taken as it is.
bool full_program_path(const char* program, char out[PATH_SIZE]) {
    if (program[0] && program[1] == ':') {
        if (strlen(program) >= PATH_SIZE) return false;
        strcpy(out, program);
        return true;
    }
    DWORD n = GetFullPathNameA(program, PATH_SIZE, out, nullptr);
    return n > 0 && n < PATH_SIZE;
}

SHELLEXECUTEINFOA start_info(const char* file, const char* parameters, int show) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = START_MASK;
    info.lpVerb = OPEN_VERB;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = show;
    return info;
}

bool nt6_or_later() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           version.dwMajorVersion >= VISTA_MAJOR;
}

// The known-folder function of shell32, which it has from Windows Vista on;
// looked up once, by name, and null for good when it is missing.
KnownFolderPathProc known_folder_function() {
    static bool looked_up = false;
    static KnownFolderPathProc function = nullptr;
    if (!looked_up) {
        looked_up = true;
        HMODULE shell = load_system_library(SHELL_LIBRARY);
        if (shell)
            function = reinterpret_cast<KnownFolderPathProc>(
                reinterpret_cast<void*>(system_calls->get_proc_address(shell, KNOWN_FOLDER_FUNCTION)));
    }
    return function;
}

// The local application data folder through the known-folder interface. The
// path it hands out is freed also when it reports a failure.
bool known_local_app_data(char out[PATH_SIZE]) {
    KnownFolderPathProc known_folder_path = known_folder_function();
    if (!known_folder_path) return false;
    PWSTR wide = nullptr;
    HRESULT found = known_folder_path(LOCAL_APP_DATA_ID, KNOWN_FOLDER_DEFAULT_PATH, nullptr, &wide);
    int n = SUCCEEDED(found) && wide
                ? WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out, PATH_SIZE, nullptr, nullptr)
                : 0;
    if (wide) system_calls->co_task_mem_free(wide);
    return n > 0;
}

bool local_app_data(bool wait, char out[PATH_SIZE]) {
    if (nt6_or_later() && wait) return known_local_app_data(out);
    return SHGetSpecialFolderPathA(nullptr, out, CSIDL_LOCAL_APPDATA, FALSE) != FALSE;
}

// Creates `path` and every missing folder on its way; failures are ignored
// (what matters is whether the copy arrives).
void create_folders(char* path) {
    for (char* p = path; *p; p++) {
        if (is_lead_byte(static_cast<unsigned char>(*p)) && p[1]) {
            p++;
        } else if (*p == '\\') {
            *p = '\0';
            CreateDirectoryA(path, nullptr);
            *p = '\\';
        }
    }
    CreateDirectoryA(path, nullptr);
}

// The local copy folder as a real, existing folder: one that is a junction or
// symbolic link is removed as a link first, since xcopy and the clean-up
// would write and delete through it. False when that cannot be had.
bool make_copy_folder(const char* path) {
    if (is_folder_link(path)) RemoveDirectoryA(path);
    char steps[PATH_SIZE];
    strcpy(steps, path);
    create_folders(steps);
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A program of Windows' own (xcopy, the command interpreter) by its full path
// in the system folder: by bare name the search would look in the runner's
// folder and in the current one, the script's, first.
bool system_program(const char* name, char out[PATH_SIZE]) {
    char folder[TEXT_SIZE];
    host_system_dir(folder);
    if (!folder[0]) return false;
    int n = snprintf(out, PATH_SIZE, "%s\\%s", folder, name);
    return n > 0 && static_cast<size_t>(n) < PATH_SIZE;
}

// Runs xcopy over the folder `source` into `target` and waits for it; its
// outcome is not looked at.
void copy_folder(const char* source, const char* target) {
    char program[PATH_SIZE];
    if (!system_program(COPY_PROGRAM, program)) return;
    char parameters[COPY_PARAMS_SIZE];
    snprintf(parameters, sizeof parameters, COPY_FORMAT, source, target);
    SHELLEXECUTEINFOA copy = start_info(program, parameters, SW_HIDE);
    if (!ShellExecuteExA(&copy)) return;
    if (copy.hProcess) {
        WaitForSingleObject(copy.hProcess, INFINITE);
        CloseHandle(copy.hProcess);
    }
}

// Starts `info` (whose file is the full program path `program`) from a copy
// of its folder, or in the parent form of the folder above, under the local
// application data folder. Without that folder it starts the program where
// it is.
BOOL start_from_copy(SHELLEXECUTEINFOA* info, const char* program, bool wait, bool parent) {
    local_copy_folder[0] = '\0';
    char source[PATH_SIZE];
    strcpy(source, program);
    char* name_start = last_backslash(source);  // none in a drive-relative "C:setup.exe"
    char folder[PATH_SIZE];
    if (!name_start || !local_app_data(wait, folder) || strlen(folder) + sizeof COPY_FOLDER_NAME > PATH_SIZE) {
        return ShellExecuteExA(info);
    }
    snprintf(local_copy_folder, sizeof local_copy_folder, "%s%s", folder, COPY_FOLDER_NAME);
    *name_start = '\0';
    const char* relative = program + (name_start - source) + 1;  // the file name
    if (parent) {
        char* above = last_backslash(source);
        if (above) {
            *above = '\0';
            relative = program + (above - source) + 1;  // "folder\file name"
        }
    }

    if (!make_copy_folder(local_copy_folder)) {
        local_copy_folder[0] = '\0';  // nothing of ours to delete afterwards
        return ShellExecuteExA(info);
    }
    copy_folder(source, local_copy_folder);

    char copied[LAUNCH_PATH_SIZE];
    snprintf(copied, sizeof copied, "%s\\%s", local_copy_folder, relative);
    info->lpFile = copied;
    BOOL started = ShellExecuteExA(info);
    info->lpFile = program;
    return started;
}

// --- the follow-on wait ---------------------------------------------------

struct ProcessLink {
    DWORD id;
    DWORD parent;
};

uint64_t ticks_of(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

uint64_t creation_time(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return ticks_of(created);
}

size_t process_links(ProcessLink* links) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    size_t n = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && n < MAX_PROCESSES;
         more = Process32Next(snapshot, &entry)) {
        links[n++] = {entry.th32ProcessID, entry.th32ParentProcessID};
    }
    CloseHandle(snapshot);
    return n;
}

bool started_by(const ProcessLink* links, size_t n, DWORD id, DWORD ancestor) {
    for (size_t i = 0; i < n; i++) {
        if (links[i].id == id) return links[i].parent == ancestor;
    }
    return false;
}

// A follow-on of the started program: a process it started, or one started
// by such a process.
bool is_follow_on(const ProcessLink* links, size_t n, const ProcessLink& candidate, DWORD started) {
    if (candidate.parent == started) return true;
    return candidate.parent != candidate.id && started_by(links, n, candidate.parent, started);
}

bool executable_path(HANDLE process, char out[PATH_SIZE]) {
    HMODULE first;
    DWORD needed;
    if (!K32EnumProcessModules(process, &first, sizeof first, &needed)) return false;
    return K32GetModuleFileNameExA(process, first, out, PATH_SIZE) > 0;
}

// Waits for the newest follow-on of the program `started` (created at
// `started_at`) when it runs from under a local application data folder,
// where an installer's bootstrap commonly unpacks and hands over to the real
// installer. Process ids can be reused once a process has ended: a follow-on
// must have been created after the started program.
void wait_for_follow_on(DWORD started, uint64_t started_at) {
    if (started == 0) return;
    static ProcessLink links[MAX_PROCESSES];
    size_t n = process_links(links);
    HANDLE newest = nullptr;
    uint64_t newest_at = 0;
    for (size_t i = 0; i < n; i++) {
        if (links[i].id == GetCurrentProcessId() || !is_follow_on(links, n, links[i], started)) continue;
        HANDLE process = OpenProcess(PROCESS_RIGHTS, FALSE, links[i].id);
        if (!process) continue;
        uint64_t created = creation_time(process);
        if (created >= started_at && created >= newest_at) {
            if (newest) CloseHandle(newest);
            newest = process;
            newest_at = created;
        } else {
            CloseHandle(process);
        }
    }
    if (!newest) return;
    char path[PATH_SIZE];
    if (executable_path(newest, path) && strstr(path, FOLLOW_ON_FOLDER)) WaitForSingleObject(newest, INFINITE);
    CloseHandle(newest);
}

// The end of a waited run: the program, then its follow-on.
void wait_for_program(HANDLE process) {
    Sleep(SETTLE_MS);
    DWORD id = GetProcessId(process);
    uint64_t created = creation_time(process);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    wait_for_follow_on(id, created);
}

// --- cmd's quoting ---------------------------------------------------------

// Encloses the trimmed text in pairs of double quotes: one pair for a text
// that had no trailing quote, two for one that had one, as many as it had
// otherwise; the interpreter's /c takes the outermost pair off again.
void quote_command(const char* text, char out[QUOTED_SIZE]) {
    char trimmed[TEXT_SIZE];
    int quotes = trim_command(text, trimmed);
    int pairs = quotes == 0 ? 1 : quotes == 1 ? 2 : quotes;
    size_t n = 0;
    for (int i = 0; i < pairs; i++) out[n++] = '"';
    size_t length = strlen(trimmed);
    memcpy(out + n, trimmed, length);
    n += length;
    for (int i = 0; i < pairs; i++) out[n++] = '"';
    out[n] = '\0';
}

bool is_boolean(const StackValue& v) {
    return v.type == TYPE_BOOLEAN;
}

}  // namespace

int builtin_wexec(uint64_t count) {
    StackValue args[4] = {{0, 0}, {0, TYPE_BOOLEAN}, {1, TYPE_BOOLEAN}, {0, TYPE_BOOLEAN}};
    if (!pop_args(args, count, 4, 1)) return 0;
    if (args[0].type != TYPE_STRING || !is_boolean(args[1]) || !is_boolean(args[2]) || !is_boolean(args[3])) {
        return fail(MSG_ARG_TYPE);
    }
    const char* text = string_of(args[0]);
    if (strlen(text) >= TEXT_SIZE) return fail(MSG_STRING_TOO_LONG);
    bool wait = args[1].value != 0;
    bool copy = args[2].value != 0;
    bool parent = args[3].value != 0;

    bool unlocked = wait && input_lock.UnlockKM;
    if (wait) call_UnlockKM();
    char command[TEXT_SIZE];
    trim_command(text, command);
    char* program_text = command[0] == '\\' ? command + 1 : command;
    const char* parameters;
    split_program(program_text, &parameters);  // cuts the text where the program ends
    char program[PATH_SIZE] = "";
    bool named = full_program_path(program_text, program);
    SHELLEXECUTEINFOA info = start_info(program, parameters, SW_SHOWNORMAL);
    BOOL started = FALSE;
    if (named) started = copy ? start_from_copy(&info, program, wait, parent) : ShellExecuteExA(&info);
    if (!started) {
        // The lock released for the program is not left released for the rest
        // of the script.
        if (unlocked) call_RelockKM();
        return push_result(0, TYPE_BOOLEAN);
    }

    HANDLE process = info.hProcess;
    if (process && !parameters) WaitForInputIdle(process, INFINITE);
    if (wait) {
        if (process) wait_for_program(process);
        if (local_copy_folder[0]) delete_folder_tree(local_copy_folder);
        call_RelockKM();
    } else if (process) {
        CloseHandle(process);
    }
    return push_result(1, TYPE_BOOLEAN);
}

int builtin_cmd(uint64_t count) {
    if (!builtin_ostype(0)) return 0;
    StackValue version;
    if (!pop_value(&version)) return 0;
    const char* interpreter = version.value < VERSION_NT_FAMILY ? INTERPRETER9X : INTERPRETER_NT;

    StackValue args[3] = {{0, 0}, {1, TYPE_BOOLEAN}, {0, TYPE_BOOLEAN}};
    if (!pop_args(args, count, 3, 1)) return 0;
    if (args[0].type != TYPE_STRING || !is_boolean(args[1]) || !is_boolean(args[2])) return fail(MSG_ARG_TYPE);
    const char* text = string_of(args[0]);
    if (strlen(text) >= TEXT_SIZE) return fail(MSG_STRING_TOO_LONG);
    bool wait = args[1].value != 0;
    bool show = args[2].value != 0;

    char quoted[QUOTED_SIZE];
    quote_command(text, quoted);
    char parameters[CMD_PARAMS_SIZE];
    snprintf(parameters, sizeof parameters, INTERPRETER_FORMAT, quoted);
    char program[PATH_SIZE];
    if (!system_program(interpreter, program)) return push_result(0, TYPE_BOOLEAN);
    SHELLEXECUTEINFOA info = start_info(program, parameters, show ? SW_SHOW : SW_HIDE);
    if (!ShellExecuteExA(&info)) return push_result(0, TYPE_BOOLEAN);

    HANDLE process = info.hProcess;
    if (process) WaitForInputIdle(process, INFINITE);
    if (wait) {
        if (process) wait_for_program(process);
        call_RelockKM();
    } else if (process) {
        CloseHandle(process);
    }
    return push_result(1, TYPE_BOOLEAN);
}
