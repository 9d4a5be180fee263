// The built-ins whose system calls a test machine cannot steer, run
// in-process with stand-ins in front of those calls: play and playcd against
// a recording media device (no sound device, no audio CD here), wexec's
// known-folder lookup failing, and clkitem's list-view step with a write into
// the control's process that fails; and where slctbox's first window of the
// process hands its own focus on; and the built-ins whose system library is
// bound on first use, with that library missing. Each built-in is called as the interpreter
// calls it (arguments pushed, handler called, result popped).
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../common/wtest.h"
#include "builtins.h"
#include "exec/host.h"
#include "exec/valuestack.h"
#include "remote_buffer.h"
#include "inproc_shell.h"
#include "shell/shell.h"
#include "system_calls.h"

namespace {

struct Arg {
    uint64_t value;
    uint64_t type;
};
Arg text(const char* s) {
    return {reinterpret_cast<uintptr_t>(s), TYPE_STRING};
}
Arg number(uint64_t n) {
    return {n, TYPE_ULONG};
}
Arg flag(bool b) {
    return {b ? 1u : 0u, TYPE_BOOLEAN};
}

// A built-in called with `args` pushed in order; -1 when the call failed or
// did not leave a boolean.
int call(int (*builtin)(uint64_t), const std::vector<Arg>& args) {
    for (const Arg& a : args) push_result(a.value, a.type);
    if (!builtin(args.size())) return -1;
    StackValue result;
    if (!pop_value(&result) || result.type != TYPE_BOOLEAN) return -1;
    return static_cast<int>(result.value);
}

// --- a media device that records ---------------------------------------------

// Which commands the stand-in device carries out, and its status answers.
struct Device {
    bool opens;         // the file (play) or the CD device (playcd) opens
    bool plays;         // "play ..." succeeds
    const char* ready;  // "status cd ready"
    const char* tracks;
    const char* length;  // "status cd length track N"
};
Device device;
std::vector<std::string> sent;  // every command, "open <element> as <alias>" for the open command
int seconds_waited;
HWND notified;  // the window handed with the CD's play command

MCIERROR WINAPI record_command(MCIDEVICEID id, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    const MCI_OPEN_PARMSA* open = reinterpret_cast<const MCI_OPEN_PARMSA*>(parameters);
    bool well_formed = id == 0 && message == MCI_OPEN && flags == (MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS) &&
                       open->lpstrDeviceType == nullptr;
    sent.push_back(std::string(well_formed ? "open " : "malformed open ") + open->lpstrElementName + " as " +
                   open->lpstrAlias);
    return device.opens ? 0 : MCIERR_FILE_NOT_FOUND;
}

bool begins(const char* command, const char* start) {
    return strncmp(command, start, strlen(start)) == 0;
}

MCIERROR WINAPI record_string(LPCSTR command, LPSTR answer, UINT size, HWND window) {
    sent.push_back(command);
    const char* reply = "";
    bool ok = true;
    if (begins(command, "open ")) ok = device.opens;
    if (begins(command, "play ")) ok = device.plays;
    if (begins(command, "play cd")) notified = window;
    if (strcmp(command, "status cd ready") == 0) reply = device.ready;
    if (strcmp(command, "status cd number of tracks") == 0) reply = device.tracks;
    if (begins(command, "status cd length track")) reply = device.length;
    if (answer && size) snprintf(answer, size, "%s", reply);
    return ok ? 0 : MCIERR_DEVICE_NOT_READY;
}

void WINAPI record_sleep(DWORD ms) {
    if (ms == 1000) seconds_waited++;
}

struct MediaCase {
    const char* why;
    Device device;
    int (*builtin)(uint64_t);
    std::vector<Arg> args;
    int result;
    std::vector<std::string> commands;
    int seconds;
};

const Device NO_DEVICE = {false, false, "", "", ""};
const Device SOUND = {true, true, "", "", ""};
const Device SILENT = {true, false, "", "", ""};
const Device NO_DISC = {true, true, "false", "", ""};
const Device DISC = {true, true, "true", "5", "04:30:00"};
const Device SHORT_TRACK = {true, true, "true", "5", "00:42:12"};

const char CD_OPEN[] = "open cdaudio alias cd wait shareable";
const char CD_TMSF[] = "set cd time format tmsf wait";
const char CD_READY[] = "status cd ready";
const char CD_TRACKS[] = "status cd number of tracks";
const char CD_CLOSE[] = "close cd";

void media_cases() {
    const MediaCase cases[] = {
        {"play, the file does not open",
         NO_DEVICE,
         builtin_play,
         {text("C:\\a.wav")},
         0,
         {"open C:\\a.wav as mfile"},
         0},
        {"play, the device cannot play it",
         SILENT,
         builtin_play,
         {text("C:\\a.wav")},
         0,
         {"open C:\\a.wav as mfile", "play mfile wait", "close mfile"},
         0},
        {"play to the end",
         SOUND,
         builtin_play,
         {text("C:\\a.wav")},
         1,
         {"open C:\\a.wav as mfile", "play mfile wait", "close mfile"},
         0},
        {"playcd without a CD device", NO_DEVICE, builtin_playcd, {number(3)}, 0, {CD_OPEN}, 0},
        {"playcd without a disc", NO_DISC, builtin_playcd, {number(3)}, 0, {CD_OPEN, CD_TMSF, CD_READY, CD_CLOSE}, 0},
        {"playcd track 0", DISC, builtin_playcd, {number(0)}, 0, {CD_OPEN, CD_TMSF, CD_READY, CD_TRACKS, CD_CLOSE}, 0},
        {"playcd beyond the last track",
         DISC,
         builtin_playcd,
         {number(6)},
         0,
         {CD_OPEN, CD_TMSF, CD_READY, CD_TRACKS, CD_CLOSE},
         0},
        {"playcd 10 s of track 3",
         DISC,
         builtin_playcd,
         {number(3), number(10)},
         1,
         {CD_OPEN, CD_TMSF, CD_READY, CD_TRACKS, "status cd length track 3", "play cd from 3:0:0:0 to 3:0:10:0 notify",
          CD_CLOSE},
         10},
        {"playcd a track shorter than the default minute",
         SHORT_TRACK,
         builtin_playcd,
         {number(5)},
         1,
         {CD_OPEN, CD_TMSF, CD_READY, CD_TRACKS, "status cd length track 5", "play cd from 5:0:0:0 to 5:0:42:0 notify",
          CD_CLOSE},
         42},
        {"playcd 100 s is a minute, then the tray opens",
         DISC,
         builtin_playcd,
         {number(5), number(100), flag(true)},
         1,
         {CD_OPEN, CD_TMSF, CD_READY, CD_TRACKS, "status cd length track 5", "play cd from 5:0:0:0 to 5:1:0:0 notify",
          "set cd door open wait", CD_CLOSE},
         60},
        {"playcd 0 s is a minute",
         DISC,
         builtin_playcd,
         {number(1), number(0)},
         1,
         {CD_OPEN, CD_TMSF, CD_READY, CD_TRACKS, "status cd length track 1", "play cd from 1:0:0:0 to 1:1:0:0 notify",
          CD_CLOSE},
         60},
    };
    SystemCalls stand_in = WINDOWS_CALLS;
    stand_in.mci_send_command = record_command;
    stand_in.mci_send_string = record_string;
    stand_in.sleep = record_sleep;
    system_calls = &stand_in;
    for (const MediaCase& c : cases) {
        wtest::Context ctx("%s", c.why);
        device = c.device;
        sent.clear();
        seconds_waited = 0;
        notified = nullptr;
        ok_eq(call(c.builtin, c.args), c.result, "result");
        ok_eq(sent.size(), c.commands.size(), "commands sent");
        for (size_t i = 0; i < sent.size() && i < c.commands.size(); i++)
            ok_str(sent[i], c.commands[i], "command %zu", i);
        ok_eq(seconds_waited, c.seconds, "seconds waited");
        if (c.seconds) ok_eq(notified, main_window, "the window told of the end");
    }
    system_calls = &WINDOWS_CALLS;
}

// --- the known-folder lookup ------------------------------------------------------

int libraries_loaded, functions_looked_up;
std::vector<void*> paths_handed, paths_freed;
bool function_exists;

HRESULT WINAPI failing_known_folder(REFGUID, DWORD, HANDLE, PWSTR* path) {
    // As the system does: a path to free also with a failure.
    *path = static_cast<PWSTR>(CoTaskMemAlloc(sizeof(wchar_t)));
    **path = L'\0';
    paths_handed.push_back(*path);
    return E_FAIL;
}

HMODULE WINAPI count_load(LPCSTR name) {
    libraries_loaded++;
    return GetModuleHandleA(name);
}

FARPROC WINAPI count_lookup(HMODULE, LPCSTR name) {
    functions_looked_up++;
    if (!function_exists || strcmp(name, "SHGetKnownFolderPath") != 0) return nullptr;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(failing_known_folder));
}

void WINAPI record_free(LPVOID p) {
    paths_freed.push_back(p);
    CoTaskMemFree(p);
}

// A waited wexec with copy of a program that does not exist looks for the
// local application data folder (through the known folder, from Windows Vista
// on); with that lookup failing it starts the program where it is, which
// fails. `exists`: whether shell32 has the function.
void known_folder_case(bool exists) {
    wtest::Context ctx(exists ? "the known folder is not found" : "shell32 has no known-folder function");
    SystemCalls stand_in = WINDOWS_CALLS;
    stand_in.load_library = count_load;
    stand_in.get_proc_address = count_lookup;
    stand_in.co_task_mem_free = record_free;
    system_calls = &stand_in;
    function_exists = exists;
    for (int i = 0; i < 2; i++) ok_eq(call(builtin_wexec, {text("C:\\nowhere\\setup.exe"), flag(true)}), 0, "wexec");
    system_calls = &WINDOWS_CALLS;
    ok_eq(libraries_loaded, 1, "shell32 looked up");
    ok_eq(functions_looked_up, 1, "functions looked up");
    ok_eq(paths_freed.size(), paths_handed.size(), "paths freed");
    ok(paths_freed == paths_handed, "a path freed is not the one handed out");
    ok_eq(paths_handed.size(), exists ? 2u : 0u, "paths handed out");
}

// --- the libraries bound on first use -------------------------------------------

std::vector<std::string> libraries_asked;
bool libraries_load;

HMODULE WINAPI note_load(LPCSTR path) {
    libraries_asked.push_back(path);
    return libraries_load ? LoadLibraryA(path) : nullptr;
}

const char WINLOGON[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

std::string auto_logon_value() {
    char data[16] = "";
    DWORD size = sizeof data - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, WINLOGON, "AutoAdminLogon", RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return "(none)";
    return data;
}

void set_auto_logon_value(const char* data) {
    HKEY key;
    ok_eq(RegOpenKeyExA(HKEY_LOCAL_MACHINE, WINLOGON, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS, "Winlogon opens");
    RegSetValueExA(key, "AutoAdminLogon", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), strlen(data) + 1);
    RegCloseKey(key);
}

// With winmm and advapi32 missing, play and playcd give FALSE and autologon
// writes nothing (its result is TRUE whether or not the value was written);
// each library is asked for by its full path in the system folder, and asked
// again on the next call, so that autologon writes once advapi32 loads. Runs
// before anything else of the process binds those libraries.
void late_binding_cases() {
    wtest::Context ctx("libraries bound on first use");
    char folder[MAX_PATH];
    GetSystemDirectoryA(folder, sizeof folder);
    const std::string winmm = std::string(folder) + "\\winmm.dll";
    const std::string advapi = std::string(folder) + "\\advapi32.dll";
    set_auto_logon_value("x");
    SystemCalls stand_in = WINDOWS_CALLS;
    stand_in.load_library = note_load;
    system_calls = &stand_in;
    libraries_load = false;
    ok_eq(call(builtin_play, {text("C:\\windows\\media\\ding.wav")}), 0, "play without winmm");
    ok_eq(call(builtin_playcd, {number(1)}), 0, "playcd without winmm");
    ok_eq(call(builtin_autologon, {flag(true)}), 1, "autologon without advapi32");
    ok_str(auto_logon_value(), "x", "the value autologon cannot write");
    ok(std::count(libraries_asked.begin(), libraries_asked.end(), winmm) == 2, "winmm asked for by its full path");
    ok(std::count(libraries_asked.begin(), libraries_asked.end(), advapi) == 1, "advapi32 asked for by its full path");
    libraries_load = true;
    ok_eq(call(builtin_autologon, {flag(true)}), 1, "autologon with advapi32");
    ok_str(auto_logon_value(), "1", "the value autologon writes");
    ok(std::count(libraries_asked.begin(), libraries_asked.end(), advapi) >= 2, "advapi32 asked for again");
    system_calls = &WINDOWS_CALLS;
    set_auto_logon_value("0");
}

// --- the list-view step with a failing write -----------------------------------

constexpr uint64_t LIST_VIEW_KIND = 5;  // CTRL_LISTVIEW
constexpr UINT LVITEM_STATE_MASK = 8;   // LVIF_STATE
constexpr UINT CHOSEN = LVIS_FOCUSED | LVIS_SELECTED;

bool refuse_chosen;
int refused_writes;

// Refuses to write an LVITEMA whose state makes an item focused and selected.
BOOL WINAPI write_unless_chosen(HANDLE process, LPVOID to, LPCVOID from, SIZE_T n, SIZE_T* done) {
    LVITEMA item;
    if (refuse_chosen && n >= sizeof item) {
        memcpy(&item, from, sizeof item);
        if (item.mask == LVITEM_STATE_MASK && item.state == CHOSEN) {
            refused_writes++;
            if (done) *done = 0;
            return FALSE;
        }
    }
    return WriteProcessMemory(process, to, from, n, done);
}

HWND list_view_window() {
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES;
    InitCommonControlsEx(&controls);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND window = CreateWindowExA(0, "STATIC", "List Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                                  nullptr, instance, nullptr);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_LIST, 0, 0, 280, 150, window, nullptr,
                                instance, nullptr);
    const char* names[] = {"Alpha", "Beta", "Gamma"};
    for (int i = 0; i < 3; i++) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char*>(names[i]);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    return window;
}

UINT list_state(HWND window, int index) {
    HWND list = FindWindowExA(window, nullptr, WC_LISTVIEWA, nullptr);
    return static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, index, LVIS_SELECTED | LVIS_FOCUSED));
}

void list_view_cases() {
    HWND window = list_view_window();
    ok(window != nullptr, "no test window");
    RemoteMemoryCalls stand_in = {write_unless_chosen, ReadProcessMemory};
    remote_memory = &stand_in;
    struct Case {
        const char* why;
        bool refuse;
        int result;
        UINT beta;  // the state Beta is left in
    } cases[] = {
        {"the chosen state written", false, 1, CHOSEN},
        {"the chosen state not written", true, 0, 0},
    };
    for (const Case& c : cases) {
        wtest::Context ctx("%s", c.why);
        refuse_chosen = c.refuse;
        refused_writes = 0;
        int result = call(builtin_clkitem, {number(reinterpret_cast<uintptr_t>(window)), text("Beta"),
                                            number(LIST_VIEW_KIND), flag(true), number(1)});
        ok_eq(result, c.result, "clkitem");
        ok_eq(refused_writes, c.refuse ? 1 : 0, "writes refused");
        ok_eq(list_state(window, 1), c.beta, "Beta's state");
        ok_eq(list_state(window, 0), 0u, "Alpha's state");
    }
    remote_memory = &WINDOWS_MEMORY_CALLS;
    DestroyWindow(window);
}

// --- the selection window's first focus -------------------------------------------

std::vector<int> focused;  // the controls the selection window's thread gave the focus, by identifier

LRESULT CALLBACK record_focus(int code, WPARAM wparam, LPARAM lparam) {
    HWND to = reinterpret_cast<HWND>(wparam);
    if (code == HCBT_SETFOCUS && to && GetParent(to)) focused.push_back(GetDlgCtrlID(to));
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Closes the selection window once it is there.
DWORD WINAPI close_selection(LPVOID) {
    HWND window = nullptr;
    for (int i = 0; i < 500 && !(window = FindWindowA("VXS SELECT DIALOG", nullptr)); i++) Sleep(10);
    PostMessageA(window, WM_CLOSE, 0, 0);
    return 0;
}

// The remembered focus starts at item 1 (104): the first selection window of
// the process, when it gets the focus itself before any of its controls has
// had it (as it does under Wine while it is shown), hands it on to item 1;
// OK has it too, where check boxes start.
void first_selection_focus() {
    constexpr int ITEM_1 = 104, OK = 106;  // two items, then OK
    HHOOK hook = SetWindowsHookExA(WH_CBT, record_focus, nullptr, GetCurrentThreadId());
    HANDLE closer = CreateThread(nullptr, 0, close_selection, nullptr, 0, nullptr);
    push_result(1, TYPE_ULONG);  // SB_CHECKBOX
    push_result(0, TYPE_ULONG);  // no time limit
    for (const char* s : {"Pick", "Focus", "a", "b"}) push_result(reinterpret_cast<uintptr_t>(s), TYPE_STRING);
    StackValue result = {};
    ok(builtin_slctbox(6) && pop_value(&result), "slctbox failed");
    ok_eq(result.value, 0ull, "nothing checked");
    WaitForSingleObject(closer, INFINITE);
    CloseHandle(closer);
    UnhookWindowsHookEx(hook);
    auto had_focus = [](int id) { return std::find(focused.begin(), focused.end(), id) != focused.end(); };
    ok(had_focus(OK), "OK never had the focus");
    ok(had_focus(ITEM_1), "item 1 never had the focus");
}

}  // namespace

int main(int argc, char** argv) {
    inproc_shell_start();
    // The known-folder function is looked up once per process: the case
    // without it runs in a second process.
    if (argc > 1 && strcmp(argv[1], "--no-known-folder") == 0) {
        known_folder_case(false);
        return wtest::finish();
    }
    late_binding_cases();
    first_selection_focus();
    media_cases();
    known_folder_case(true);
    list_view_cases();

    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string("\"") + self + "\" --no-known-folder";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child = {};
    fflush(stdout);
    bool started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
    ok(started, "the second process did not start");
    if (started) {
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(child.hProcess, &code);
        ok_eq(code, 0ul, "the case without a known-folder function");
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }

    ok_eq(stack_top, 0ull, "value stack words left");
    ok_eq(inproc_logged_errors, 0, "errors logged");
    return wtest::finish();
}
