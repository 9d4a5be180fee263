// The hidden main window: tray icon, input lock, the interpreter thread's
// start, the stop command and the end of the Windows session.
#include <windows.h>
#include <mmsystem.h>

#include "../exec/host.h"
#include "input_lock.h"
#include "shell.h"
#include "shell_text.h"
#include "tray.h"

HWND main_window;
HANDLE worker_thread;
DWORD runner_process_id;

namespace {

// At the end of the session the script is stopped and given this long to
// wind down (Windows itself waits about five seconds for an answer).
constexpr DWORD END_SESSION_WAIT_MS = 5000;

// Set while WM_QUERYENDSESSION waits for the interpreter thread; its final
// WM_CLOSE is then answered at once and the close carried out afterwards.
bool waiting_for_interpreter = false;
bool close_deferred = false;

LockParams lock_params;

// The taskbar's windows and the tray button are looked for only for LockKM,
// their one reader: without the library the start spares the search.
void engage_input_lock(HWND hwnd) {
    if (!input_lock.LockKM) return;
    TrayWindows tray = find_tray_windows();
    find_tray_button_rect(tray, &lock_params.tray_button);
    lock_params.process_id = runner_process_id;
    lock_params.reserved = 0;
    lock_params.main_window = hwnd;
    lock_params.taskbar = tray.taskbar;
    lock_params.notify_area = tray.notify_area;
    call_LockKM(&lock_params);
}

void on_create(HWND hwnd) {
    main_window = hwnd;
    add_tray_icon(hwnd);
    runner_process_id = GetCurrentProcessId();
    engage_input_lock(hwnd);

    SetProcessShutdownParameters(0x380, SHUTDOWN_NORETRY);

    DWORD thread_id = 0;
    worker_thread = CreateThread(nullptr, 0, interpreter_thread, hwnd, 0, &thread_id);
    if (worker_thread)
        AttachThreadInput(GetCurrentThreadId(), thread_id, TRUE);
    else
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
}

// Waits, at most END_SESSION_WAIT_MS, for the interpreter thread to end. Messages
// sent to this thread are handled meanwhile: the interpreter's last act is a
// synchronous WM_CLOSE to this window, and not answering it would deadlock.
void wait_for_interpreter() {
    if (!worker_thread) return;
    waiting_for_interpreter = true;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= END_SESSION_WAIT_MS) break;
        DWORD r = MsgWaitForMultipleObjects(1, &worker_thread, FALSE, END_SESSION_WAIT_MS - elapsed, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) {
            CloseHandle(worker_thread);
            worker_thread = nullptr;
            break;
        }
        if (r != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // delivers the sent messages
    }
    waiting_for_interpreter = false;
    if (close_deferred) PostMessageA(main_window, WM_CLOSE, 0, 0);
}

}  // namespace

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_CREATE: on_create(hwnd); return 0;
        case WM_DESTROY:
            remove_tray_icon(hwnd);
            call_UnlockKM();
            PostQuitMessage(0);
            return 0;
        case WM_CLOSE:
            if (waiting_for_interpreter) {
                close_deferred = true;
                return 0;
            }
            DestroyWindow(hwnd);
            return 0;
        case WM_QUERYENDSESSION:
            // Windows passes 0 in wParam, so the script is stopped whatever it
            // holds: that lets it end before the session does.
            stop_requested = 1;
            wait_for_interpreter();
            return TRUE;
        case WM_ENDSESSION: DestroyWindow(hwnd); return 1;
        case WM_COMMAND:
            if (LOWORD(wparam) == STOP_COMMAND) {
                stop_requested = 1;
                return 0;
            }
            break;
        case MM_MCINOTIFY: return 0;
        default:
            if (msg == TRAY_CALLBACK_MESSAGE) {
                if (wparam == TRAY_ICON_ID && lparam == WM_RBUTTONDOWN) show_tray_menu(hwnd);
                return 0;
            }
            break;
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}
