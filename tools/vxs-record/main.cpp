// vxs-record: the recorder. It watches a person work through a program once
// and writes a script that repeats it at the level of controls and their
// texts.
//
//   vxs-record OUT.vxs   records until the tray menu's "記録終了" is chosen
//                        or "vxs-record --stop" is run, then writes OUT.vxs
//   vxs-record --stop    ends the running recorder
//
// Four threads: the main thread keeps the hidden window and the tray icon;
// the hook thread runs the low-level input hooks (hooks.cpp), which post the
// person's clicks and keys to the facts thread; that one reads each action's
// facts at once (facts.cpp) and passes it to the worker, which lets it settle
// and hands it to the recording's decisions (recording.cpp).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "facts.h"
#include "hooks.h"
#include "recording.h"
#include "shell.h"
#include "texts.h"

// What the control readers use (the runner's shell binds the same).
OptionalFunctions optional_functions = {VirtualAllocEx, VirtualFreeEx, SendInput};

namespace {

using namespace record;

enum ExitStatus { EXIT_WRITTEN = 0, EXIT_NOT_WRITTEN = 1, EXIT_USAGE = 2 };

const char WINDOW_CLASS[] = "VxsRecorder";  // --stop finds the running recorder by it
const char MUTEX_NAME[] = "VxsRecorder";
const char STOP_OPTION[] = "--stop";
constexpr UINT ID_STOP = 1;
constexpr UINT TRAY_ID = 1;
constexpr UINT WM_RECORD_TRAY = WM_APP + 10;
constexpr UINT WM_RECORD_FINISH = WM_APP + 11;    // to the facts thread, then the worker: finish
constexpr UINT WM_RECORD_ACTION = WM_APP + 12;    // to the worker: lParam a new Pending it takes over
constexpr UINT WM_RECORD_RELEASED = WM_APP + 13;  // to the worker: the left button came up
constexpr UINT TICK_MS = 50;                      // the worker looks for settled actions this often
constexpr DWORD SETTLE_MS = 300;                  // the target's time to handle a click or key
constexpr DWORD HELD_CLICK_MS = 3000;             // a button held this long settles without coming up
constexpr DWORD STOP_WAIT_MS = 60000;             // --stop waits this long for the recorder to end

// --- messages ---------------------------------------------------------------------

bool usable(HANDLE handle) {
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A message on the recorder's error output, or on the console it was started
// from (a GUI program is not attached to it by itself), or else in a box.
void tell(const std::string& message) {
    std::string line = message + (message.empty() || message.back() != '\n' ? "\n" : "");
    DWORD done = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (usable(err)) {
        WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            WriteFile(console, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
            CloseHandle(console);
            FreeConsole();
            return;
        }
        FreeConsole();
    }
    MessageBoxA(nullptr, message.c_str(), text(TXT_TITLE), MB_OK | MB_ICONERROR);
}

// --- the facts thread and the worker -------------------------------------------------

// A thread with a message queue of its own, ready once it has one.
struct Thread {
    HANDLE handle = nullptr;
    DWORD id = 0;
    HANDLE ready = nullptr;
};
Thread facts_thread, worker_thread;
std::string recorded_script;  // the worker's, written when it ends

void make_queue(Thread* self) {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(self->ready);
}

bool start_thread(LPTHREAD_START_ROUTINE main, Thread* t) {
    t->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    t->handle = CreateThread(nullptr, 0, main, nullptr, 0, &t->id);
    if (!t->handle) return false;
    WaitForSingleObject(t->ready, INFINITE);
    return true;
}

void post_action(Pending* p) {
    if (!PostThreadMessageA(worker_thread.id, WM_RECORD_ACTION, 0, reinterpret_cast<LPARAM>(p))) delete p;
}

// The facts of each click and key, read as soon as the hooks report it: the
// worker's slower reads must not make it late for a drop-down list or a
// window that closes with the click.
DWORD WINAPI facts_main(LPVOID) {
    make_queue(&facts_thread);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_RECORD_FINISH) {
        if (msg.message == WM_RECORD_MOUSE && msg.wParam == WM_LBUTTONDOWN) {
            Pending* p = new Pending;
            if (click_facts(point_of(msg.lParam), p))
                post_action(p);
            else
                delete p;
        } else if (msg.message == WM_RECORD_MOUSE) {
            PostThreadMessageA(worker_thread.id, WM_RECORD_RELEASED, 0, 0);
        } else if (msg.message == WM_RECORD_KEY) {
            Pending* p = new Pending;
            if (key_facts(static_cast<uint32_t>(msg.wParam), static_cast<uint32_t>(msg.lParam), p))
                post_action(p);
            else
                delete p;
        }
    }
    PostThreadMessageA(worker_thread.id, WM_RECORD_FINISH, 0, 0);
    return 0;
}

bool is_due(const Pending& p, DWORD now) {
    if (p.action.type == ACTION_CLICK && !p.released) return now - p.due >= HELD_CLICK_MS;
    return static_cast<int32_t>(now - p.due) >= 0;
}

// Hands the settled actions over, in the order they happened.
void settle_due(std::deque<Pending>* pending, Recording* recording, bool all) {
    DWORD now = GetTickCount();
    while (!pending->empty() && (all || is_due(pending->front(), now))) {
        settle(&pending->front());
        record_action(recording, pending->front().action);
        pending->pop_front();
    }
}

// Lets each action settle and hands it to the recording's decisions.
DWORD WINAPI worker_main(LPVOID) {
    make_queue(&worker_thread);
    SetTimer(nullptr, 0, TICK_MS, nullptr);
    std::deque<Pending> pending;
    Recording recording;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_RECORD_FINISH) {
        if (msg.message == WM_RECORD_ACTION) {
            Pending* p = reinterpret_cast<Pending*>(msg.lParam);
            DWORD now = GetTickCount();
            if (p->action.type == ACTION_CLICK) {
                // What was typed before the click is read before the click changes it.
                settle_due(&pending, &recording, true);
                p->due = now;
            } else {
                p->due = now + SETTLE_MS;
            }
            pending.push_back(*p);
            delete p;
        } else if (msg.message == WM_RECORD_RELEASED) {
            for (Pending& p : pending)
                if (p.action.type == ACTION_CLICK && !p.released) {
                    p.released = true;
                    p.due = GetTickCount() + SETTLE_MS;
                }
        }
        settle_due(&pending, &recording, false);
    }
    settle_due(&pending, &recording, true);
    recorded_script = finish_script(&recording);
    return 0;
}

// The worker ends once the facts thread has passed everything on.
std::string stop_threads() {
    PostThreadMessageA(facts_thread.id, WM_RECORD_FINISH, 0, 0);
    WaitForSingleObject(facts_thread.handle, INFINITE);
    WaitForSingleObject(worker_thread.handle, INFINITE);
    CloseHandle(facts_thread.handle);
    CloseHandle(worker_thread.handle);
    return recorded_script;
}

// --- the output file --------------------------------------------------------------

bool write_file(const char* path, const std::string& bytes) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
    return CloseHandle(file) && ok;
}

// Whether the file can be written, found out before the person starts, so a
// recording is not made for nothing; a file made for the test is removed.
bool can_write(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(file);
    if (made) DeleteFileA(path);
    return true;
}

// --- the window and the tray --------------------------------------------------------

struct Session {
    const char* out_path = nullptr;
    int status = EXIT_WRITTEN;
    bool stopped = false;
};
Session session;

NOTIFYICONDATAA tray_data(HWND window) {
    NOTIFYICONDATAA nid = {};
    nid.cbSize = sizeof nid;
    nid.hWnd = window;
    nid.uID = TRAY_ID;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = WM_RECORD_TRAY;
    nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    strncpy(nid.szTip, text(TXT_TRAY_TIP), sizeof nid.szTip - 1);
    return nid;
}

void show_tray_menu(HWND window) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, ID_STOP, text(TXT_MENU_STOP));
    POINT at;
    GetCursorPos(&at);
    SetForegroundWindow(window);  // so that the menu closes when the person clicks elsewhere
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
    DestroyMenu(menu);
}

// Ends the recording: no more input is watched, the last actions settle and
// the script is written.
void stop_recording(HWND window) {
    if (session.stopped) return;
    session.stopped = true;
    stop_hooks();
    std::string script = stop_threads();
    if (!write_file(session.out_path, script)) {
        session.status = EXIT_NOT_WRITTEN;
        tell(format(text(TXT_CANNOT_WRITE), session.out_path));
    }
    NOTIFYICONDATAA nid = tray_data(window);
    Shell_NotifyIconA(NIM_DELETE, &nid);
    DestroyWindow(window);
}

LRESULT CALLBACK window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_RECORD_TRAY:
            if (lparam == WM_RBUTTONDOWN || lparam == WM_RBUTTONUP || lparam == WM_LBUTTONUP) show_tray_menu(window);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == ID_STOP) stop_recording(window);
            return 0;
        case WM_CLOSE:
        case WM_ENDSESSION: stop_recording(window); return 0;
        case WM_DESTROY: PostQuitMessage(session.status); return 0;
    }
    return DefWindowProcA(window, msg, wparam, lparam);
}

HWND create_window(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassA(&wc)) return nullptr;
    return CreateWindowExA(0, WINDOW_CLASS, text(TXT_TITLE), WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance,
                           nullptr);
}

// --- the two commands -------------------------------------------------------------

int stop_running() {
    HWND recorder = FindWindowA(WINDOW_CLASS, nullptr);
    if (!recorder) {
        tell(text(TXT_NOT_RECORDING));
        return EXIT_NOT_WRITTEN;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(recorder, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageA(recorder, WM_COMMAND, ID_STOP, 0);
    if (!process) return EXIT_WRITTEN;
    DWORD waited = WaitForSingleObject(process, STOP_WAIT_MS);
    CloseHandle(process);
    return waited == WAIT_OBJECT_0 ? EXIT_WRITTEN : EXIT_NOT_WRITTEN;
}

int run_recording(HINSTANCE instance, const char* out_path) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, MUTEX_NAME);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        tell(text(TXT_ALREADY_RECORDING));
        if (mutex) CloseHandle(mutex);
        return EXIT_NOT_WRITTEN;
    }
    session.out_path = out_path;
    if (!can_write(out_path)) {
        tell(format(text(TXT_CANNOT_WRITE), out_path));
        return EXIT_NOT_WRITTEN;
    }
    HWND window = create_window(instance);
    if (!window || !start_thread(worker_main, &worker_thread) || !start_thread(facts_main, &facts_thread) ||
        !start_hooks(facts_thread.id)) {
        tell(text(TXT_CANNOT_START));
        return EXIT_NOT_WRITTEN;
    }
    NOTIFYICONDATAA nid = tray_data(window);
    Shell_NotifyIconA(NIM_ADD, &nid);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return session.status;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (__argc != 2 || __argv[1][0] == '\0') {
        tell(text(TXT_USAGE));
        return EXIT_USAGE;
    }
    if (strcmp(__argv[1], STOP_OPTION) == 0) return stop_running();
    if (strncmp(__argv[1], "--", 2) == 0) {
        tell(text(TXT_USAGE));
        return EXIT_USAGE;
    }
    return run_recording(instance, __argv[1]);
}
